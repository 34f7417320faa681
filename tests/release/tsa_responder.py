#!/usr/bin/env python3
"""A time-stamp authority on this machine, for the signing test: answers
RFC 3161 requests over HTTP with `openssl ts -reply`, signed by a throwaway
TSA certificate, so that signing with SIGN_TIMESTAMP_URL is tried offline.

  tsa_responder.py CONFIG PORT_FILE

CONFIG is openssl's configuration with the [tsa] section; the port it
listens on (on 127.0.0.1) is written to PORT_FILE once it accepts requests.
Runs until it is killed.
"""
import http.server
import os
import subprocess
import sys
import tempfile


def handler(config: str):
    class Responder(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get('Content-Length', 0)))
            with tempfile.TemporaryDirectory() as folder:
                query_file = os.path.join(folder, 'query.tsq')
                reply_file = os.path.join(folder, 'reply.tsr')
                with open(query_file, 'wb') as f:
                    f.write(query)
                result = subprocess.run(['openssl', 'ts', '-reply', '-config', config,
                                         '-queryfile', query_file, '-out', reply_file],
                                        capture_output=True, text=True)
                if result.returncode != 0:
                    sys.stderr.write(result.stderr)
                    self.send_error(500, 'openssl ts -reply failed')
                    return
                with open(reply_file, 'rb') as f:
                    reply = f.read()
            self.send_response(200)
            self.send_header('Content-Type', 'application/timestamp-reply')
            self.send_header('Content-Length', str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, format, *args):
            sys.stderr.write('tsa: ' + format % args + '\n')

    return Responder


def main() -> int:
    config, port_file = sys.argv[1:3]
    server = http.server.HTTPServer(('127.0.0.1', 0), handler(os.path.abspath(config)))
    with open(port_file + '.tmp', 'w') as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + '.tmp', port_file)
    server.serve_forever()
    return 0


if __name__ == '__main__':
    sys.exit(main())
