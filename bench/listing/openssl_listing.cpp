// Parses the CRL with d2i_X509_CRL and formats the listing's entry blocks from
// OpenSSL's objects into one buffer, with the printf forms of the console.
#include "bench_clock.h"
#include "openssl_listing.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

// Reads the whole file and parses it, timing that separately from building the entry blocks. When
// parsing fails it returns early with parseSeconds set, empty text and entries left at its default
// of -1. The caller checks entries against the console's count, so a parse failure shows up as a
// count mismatch.
OpenSSLListing ListWithOpenSSL(const char* path)
{
    OpenSSLListing out;
    auto start = Now();
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)), {});
    // d2i_X509_CRL moves the pointer it is given past the bytes it consumed, so it gets a copy
    // rather than der.data() itself.
    const unsigned char* p = der.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    out.parseSeconds = Now() - start;
    if (crl == nullptr) {
        return out;
    }

    start = Now();
    STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl);
    // A CRL with no revoked entries gives a null stack; count is then 0, the text stays empty and
    // entries becomes 0.
    const int count = revoked ? sk_X509_REVOKED_num(revoked) : 0;
    out.text.reserve(static_cast<size_t>(count) * 170);
    char line[160];
    for (int i = 0; i < count; ++i) {
        const X509_REVOKED* entry = sk_X509_REVOKED_value(revoked, i);
        // Entries are numbered from 1, and each piece appends exactly the n bytes that snprintf
        // reports.
        int n = std::snprintf(line, sizeof line, "  【第 %d 筆】\r\n  Serial Number: ", i + 1);
        out.text.append(line, n);
        const ASN1_INTEGER* serial = X509_REVOKED_get0_serialNumber(entry);
        const unsigned char* bytes = ASN1_STRING_get0_data(serial);
        const int magnitude = ASN1_STRING_length(serial);
        int length = magnitude;
        // The console shows the INTEGER's content bytes, sign byte included;
        // OpenSSL keeps the magnitude of a positive serial.
        if (magnitude > 0 && (bytes[0] & 0x80) != 0 && ASN1_STRING_type(serial) == V_ASN1_INTEGER) {
            // For example, serial 128 is encoded as content bytes 00 80, and OpenSSL keeps only
            // 80, so the line gets "00 80 " and Length 2. V_ASN1_NEG_INTEGER serials get no
            // prefix.
            out.text.append("00 ");
            ++length;
        }
        for (int k = 0; k < magnitude; ++k) {
            n = std::snprintf(line, sizeof line, "%02X ", bytes[k]);
            out.text.append(line, n);
        }
        struct tm when {};
        // when is zero-initialised, so a date that fails to convert prints from those zero fields.
        ASN1_TIME_to_tm(X509_REVOKED_get0_revocationDate(entry), &when);
        int critical = 0;
        long reason = -1;  // no reasonCode extension
        // The decoded extension is a new object, so it is freed once the value is read. When the
        // extension is absent the call returns null and reason stays -1.
        if (auto* code = static_cast<ASN1_ENUMERATED*>(
                X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, &critical, nullptr))) {
            reason = ASN1_ENUMERATED_get(code);
            ASN1_ENUMERATED_free(code);
        }
        n = std::snprintf(line, sizeof line,
                          "\r\n  Length: %d\r\n  Revoked Date: %04d-%02d-%02d %02d:%02d:%02d UTC\r\n"
                          "  Revoked Reason: %ld\r\n",
                          length, when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour,
                          when.tm_min, when.tm_sec, reason);
        out.text.append(line, n);
    }
    // This covers the loop only; freeing the CRL is not timed.
    out.formatSeconds = Now() - start;
    out.entries = count;
    X509_CRL_free(crl);
    return out;
}
