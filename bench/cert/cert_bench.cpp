// The certificate operations of the library against OpenSSL, in one run, on
// the certificate fixtures. Prints microseconds per call and the ratio to
// OpenSSL (below 1: the library is faster).
//
//   cert_bench [ITERATIONS]    default: 20000
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"

namespace {

using Buffer = std::vector<std::uint8_t>;

// Reads the fixture whole from the TALVERIN_FIXTURE_DIR folder; a missing or empty file ends the
// program with status 1, because every row of the table needs its bytes.
Buffer read_fixture(const std::string& name) {
    std::ifstream in(std::string(TALVERIN_FIXTURE_DIR) + "/" + name, std::ios::binary);
    Buffer b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.empty()) {
        std::fprintf(stderr, "cannot read %s\n", name.c_str());
        std::exit(1);
    }
    return b;
}

// Median microseconds per call over five rounds of `n` calls.
double micros_per_call(int n, const std::function<void()>& f) {
    // Five rounds of `n` calls each; sorting them and taking index 2 gives the median, so one
    // round slowed by other load on the machine does not move the figure.
    std::vector<double> rounds;
    for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) f();
        // The round's elapsed microseconds divided by `n` give the time of one call, e.g. 40000 us
        // over 20000 calls is 2.00 us.
        rounds.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

void row(const char* what, double ours, double openssl) {
    // The ratio is ours / OpenSSL, e.g. 3.00 us against 6.00 us prints 0.50.
    std::printf("  %-34s %10.2f us %10.2f us %8.2f\n", what, ours, openssl, ours / openssl);
}

// Any failed call stops the run with status 1, so a broken fixture cannot be timed on its error
// path.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
}

// Prints one table for a certificate and its CA: the decode row creates and releases a copy per
// call, while the later rows query one copy per library decoded once, and both copies are freed at
// the end.
void bench(const char* file, const char* ca_file, int n) {
    const Buffer der = read_fixture(file);
    const Buffer ca_der = read_fixture(ca_file);
    // The library takes the length as a 32-bit signed int.
    const auto length = static_cast<std::int32_t>(der.size());
    std::printf("%s (%zu bytes), CA %s\n", file, der.size(), ca_file);
    std::printf("  %-34s %13s %13s %8s\n", "operation", "library", "OpenSSL", "ratio");

    row("decode and release", micros_per_call(n, [&] {
            CertBasicStruct c{};
            check(DecodeCertificate(der.data(), length, &c) == 0, "DecodeCertificate");
            CertBasicStructDestructor(&c);
        }),
        micros_per_call(n, [&] {
            const unsigned char* p = der.data();
            X509* x = d2i_X509(nullptr, &p, length);
            check(x != nullptr, "d2i_X509");
            X509_free(x);
        }));

    // Decoded once outside the timed loops, so the rows below measure the queries alone.
    CertBasicStruct cert{};
    check(DecodeCertificate(der.data(), length, &cert) == 0, "DecodeCertificate");
    CertBasicStruct ca{};
    check(DecodeCertificate(ca_der.data(), static_cast<std::int32_t>(ca_der.size()), &ca) == 0, "DecodeCertificate");
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, length);
    p = ca_der.data();
    X509* ca_x = d2i_X509(nullptr, &p, static_cast<long>(ca_der.size()));

    row("main fields (GetCertInfo)", micros_per_call(n, [&] {
            CertInfoStruct info;
            check(GetCertInfo(&cert, &info) == 0, "GetCertInfo");
        }),
        micros_per_call(n, [&] {
            // The same fields through OpenSSL: serial, both names as text, the
            // two times, the extensions re-encoded.
            char name[512];
            // With a null output pointer i2d allocates the encoding, and it is freed on each call,
            // so the allocation is counted on the OpenSSL side.
            unsigned char* serial = nullptr;
            check(i2d_ASN1_INTEGER(X509_get0_serialNumber(x), &serial) > 0, "serial");
            OPENSSL_free(serial);
            X509_NAME_oneline(X509_get_issuer_name(x), name, sizeof name);
            X509_NAME_oneline(X509_get_subject_name(x), name, sizeof name);
            std::tm from{}, to{};
            ASN1_TIME_to_tm(X509_get0_notBefore(x), &from);
            ASN1_TIME_to_tm(X509_get0_notAfter(x), &to);
            unsigned char* exts = nullptr;
            i2d_X509_EXTENSIONS(const_cast<STACK_OF(X509_EXTENSION)*>(X509_get0_extensions(x)), &exts);
            OPENSSL_free(exts);
        }));

    row("LDAP subject DN", micros_per_call(n, [&] {
            char dn[512];
            check(GetLDAPTypeCertSubjectDN(&cert, dn) == 0, "GetLDAPTypeCertSubjectDN");
        }),
        micros_per_call(n, [&] {
            BIO* bio = BIO_new(BIO_s_mem());
            X509_NAME_print_ex(bio, X509_get_subject_name(x), 0, XN_FLAG_RFC2253);
            BIO_free(bio);
        }));

    // Public-key checks are slow, so a tenth of the calls are run; the +1 keeps at least one call
    // when n is below 10.
    row("signature check", micros_per_call(n / 10 + 1, [&] {
            check(VerifyCertSignature(&cert, &ca) == 0, "VerifyCertSignature");
        }),
        micros_per_call(n / 10 + 1, [&] { check(X509_verify(x, X509_get0_pubkey(ca_x)) == 1, "X509_verify"); }));

    X509_free(x);
    X509_free(ca_x);
    CertBasicStructDestructor(&ca);
    CertBasicStructDestructor(&cert);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    // Each leaf is paired with the CA fixture whose key signed it, so the signature row covers
    // RSA, EC and Ed25519 in turn.
    bench("person.cer", "ca_rsa.cer", n);
    bench("long_dn_many_ext.cer", "ca_rsa.cer", n);
    bench("leaf_ec.cer", "ca_ec.cer", n);
    bench("leaf_ed25519.cer", "ca_ed25519.cer", n);
    return 0;
}
