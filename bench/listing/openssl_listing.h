// The same whole-CRL listing done with OpenSSL, as the yardstick of the bench.
#pragma once

#include <cstdint>
#include <string>

struct OpenSSLListing {
    double parseSeconds = 0;   // file read and d2i_X509_CRL
    double formatSeconds = 0;  // every entry block into one buffer
    int64_t entries = -1;      // -1 when the CRL did not parse
    std::string text;
};

OpenSSLListing ListWithOpenSSL(const char* path);
