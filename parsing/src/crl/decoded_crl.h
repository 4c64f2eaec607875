// What DecodeCRL attaches to a CRLBasicStruct, and the handles that the two
// opaque records carry.
#ifndef TALVERIN_CRL_DECODED_CRL_H
#define TALVERIN_CRL_DECODED_CRL_H

#include <cstdint>
#include <vector>

#include "ORQTalverin5_Parsingva.h"
#include "crl/crl.h"
#include "crl/serial_index.h"

namespace talverin::crl {

// The decoded CRL owns its lookup data and a few small copies. The signed
// bytes stay in the caller's text: a copy would double the memory of a large
// CRL, and the text is held while any operation reads the record (only the
// destructor runs after it is gone, and that reads nothing of it).
struct DecodedCrl {
    static constexpr std::uint32_t kMagic = 0x4C524344u;
    std::uint32_t magic = kMagic;
    std::vector<std::uint8_t> der_from_pem;  // decoded armour; the views point here
    CrlView view;  // views into the text (or der_from_pem): read by VerifyCRLSignature only
    std::vector<std::uint8_t> signature_copy;  // to refuse a text that changed under us
    // Summary for GetCRLInfo, copied out of the text.
    std::vector<std::uint8_t> crl_number;       // without leading zero bytes
    std::vector<std::uint8_t> base_crl_number;  // empty unless a delta CRL
    bool is_delta = false;
    SerialIndex index;
};

// Decodes `text` (DER, or PEM-armoured "X509 CRL") into a new DecodedCrl.
[[nodiscard]] Status decode_crl(Bytes text, DecodedCrl*& out);

// Handles in the opaque records: the pointer, then a tag and a check word.
void store_handle(CRLBasicStruct& record, DecodedCrl* crl);
[[nodiscard]] Status load_handle(const CRLBasicStruct* record, DecodedCrl*& crl);
void clear_handle(CRLBasicStruct& record);
void store_info(CRLInfoStruct& info, DecodedCrl* crl);
[[nodiscard]] Status load_info(const CRLInfoStruct* info, DecodedCrl*& crl);

// The search answer for what SerialIndex found.
void set_answer(CRLSearchStruct& search, int found);

}  // namespace talverin::crl

#endif
