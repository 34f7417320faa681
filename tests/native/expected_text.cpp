/*
 * Turns UTF-8 into code page 932 and back through iconv. Both directions run the same chunked loop
 * over a converter that lives for one call; Cp932 throws at the first sequence it cannot convert,
 * while Readable writes the byte there as an escape and carries on. LinesAre compares in code page
 * 932 and goes back to UTF-8 only to print a mismatch.
 */
#include "expected_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

// Converts as far as it can; returns false at the first byte sequence that has
// no counterpart, leaving `in` there.
bool Convert(iconv_t converter, const char*& in, std::size_t& inLeft, std::string* out) {
    char buffer[256];
    while (inLeft > 0) {
        char* inPtr = const_cast<char*>(in);
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
        in = inPtr;
        out->append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG only means the 256-byte buffer is full: what was written has already been
        // appended, so the loop goes round with an empty buffer. Another error leaves `in` at the
        // offending sequence for the caller.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
}

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        // iconv_open reports failure as -1, not null. Throwing from the constructor skips the
        // destructor, so iconv_close never gets that value.
        if (handle_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert to ") + to);
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

}  // namespace

std::string Cp932(const std::string& utf8) {
    Converter converter("CP932", "UTF-8");
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    std::string out;
    if (!Convert(converter.get(), in, left, &out)) throw std::runtime_error("no code-page-932 form for: " + utf8);
    return out;
}

std::string Readable(const std::string& cp932) {
    Converter converter("UTF-8", "CP932");
    const char* in = cp932.data();
    std::size_t left = cp932.size();
    std::string out;
    while (!Convert(converter.get(), in, left, &out)) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(*in));
        out += escape;
        ++in;
        --left;
        // Null buffers put the converter back into its initial state before it resumes after the
        // skipped byte.
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

testing::AssertionResult LinesAre(const std::vector<std::string>& actual, const std::vector<std::string>& expectedUtf8) {
    std::vector<std::string> expected;
    for (const std::string& line : expectedUtf8) expected.push_back(Cp932(line));
    if (actual == expected) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "\n  actual lines:";
    for (const std::string& line : actual) failure << "\n    [" << Readable(line) << "]";
    failure << "\n  expected lines:";
    for (const std::string& line : expectedUtf8) failure << "\n    [" << line << "]";
    return failure;
}
