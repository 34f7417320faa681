# The two commands (see README.md): `make run` and `make test`.
.PHONY: run test fuzz bench screenshots windows-tests release
run:
	bash scripts/run.sh
test:
	bash scripts/test.sh
# Each fuzz target for about a minute (FUZZ_SECONDS), from what earlier runs found.
fuzz:
	bash fuzz/run.sh
# Start-up, install and uninstall timed under Wine against their references, and
# the programs' sizes; writes docs/benchmark.md (BENCH_RUNS runs, default 15).
bench:
	bash bench/run.sh
# For each build, a folder and a zip of its Windows test programs with
# run-tests.cmd, to run on a Windows PC (docs/testing.md says how).
windows-tests:
	bash scripts/windows-tests.sh
# dist/torvelink-install-<VERSION>/ and its zip: the shipped install.exe, the
# guide as HTML, SHA256SUMS; after a passed test run of the same build. Signed
# with `make release SIGN_CERT=cert.pem SIGN_KEY=key.pem` (or SIGN_PKCS12=...;
# passwords only in the environment, see scripts/sign.sh).
release:
	bash scripts/release.sh

# Both pages of the window at 96, 144 and 192 DPI, and as on an English
# Windows (code page 1252), as PNG files in docs/.
screenshots:
	bash scripts/run.sh --screenshots docs
	bash scripts/run.sh --screenshots docs --dpi 144
	bash scripts/run.sh --screenshots docs --dpi 192
	bash scripts/run.sh --screenshots docs --code-page 1252
