// What every exported operation shares at the C boundary.
#pragma once

#include <cstdint>
#include <new>

#include "ORQTalverin5_Parsingva.h"
#include "der/reader.h"
#include "talverin_status.h"

namespace talverin {

// Runs an operation's body so that no exception crosses the C ABI.
template <typename F>
std::int32_t guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return TALVERIN_E_OUT_OF_MEMORY;
    } catch (...) {
        return TALVERIN_E_INTERNAL;
    }
}

// The caller's bytes and their length as one span, once both are sound.
inline Status input_bytes(const std::uint8_t* data, std::int32_t length, Bytes& out) {
    if (length < 0) return TALVERIN_E_BAD_LENGTH_ARGUMENT;
    if (length == 0) return TALVERIN_E_EMPTY_INPUT;
    if (data == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    out = Bytes(data, static_cast<std::size_t>(length));
    return TALVERIN_OK;
}

// A certificate record holds plain pointers into its one block, which cannot
// be checked without following them; what can be checked is that it was
// filled by a decode and not cleared by its destructor.
inline Status check_cert_record(const CertBasicStruct* cert) {
    if (cert == nullptr) return TALVERIN_E_NULL_ARGUMENT;
    if (cert->tbsCertificate == nullptr || cert->signatureAlgorithm == nullptr || cert->signature == nullptr ||
        cert->tbsCertificateLength <= 0 || cert->signatureAlgorithmLength <= 0 || cert->signatureLength < 0)
        return TALVERIN_E_NOT_LIVE;
    return TALVERIN_OK;
}

}  // namespace talverin
