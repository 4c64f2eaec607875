/*
 * Reads the AlgorithmIdentifier and SubjectPublicKeyInfo SEQUENCEs through der::Reader. The read_
 * forms consume one element from a reader the caller shares, while the parse_ forms wrap a byte
 * span and also require that nothing follows the element.
 */
#include "x509/algorithm.h"

namespace talverin {

Status read_algorithm(der::Reader& reader, AlgorithmIdentifier& out) {
    der::Element e;
    der::Reader alg;
    TALVERIN_TRY(reader.read_constructed(der::tag::kSequence, alg, e));
    out.whole = e.whole;
    // algorithm   OBJECT IDENTIFIER,
    TALVERIN_TRY(alg.read_oid(out.oid));
    // parameters  ANY DEFINED BY algorithm OPTIONAL
    out.parameters = {};
    // With no bytes left the parameters stay empty; otherwise one element of any tag is kept
    // whole, and expect_end rejects a second one.
    if (!alg.empty()) {
        der::Element parameters;
        TALVERIN_TRY(alg.read_any(parameters));
        out.parameters = parameters.whole;
    }
    return alg.expect_end();
}

Status parse_algorithm(Bytes whole, AlgorithmIdentifier& out) {
    der::Reader r(whole);
    TALVERIN_TRY(read_algorithm(r, out));
    return r.expect_end();
}

Status read_public_key_info(der::Reader& reader, PublicKeyInfo& out) {
    der::Element e;
    der::Reader spki;
    TALVERIN_TRY(reader.read_constructed(der::tag::kSequence, spki, e));
    out.whole = e.whole;
    // algorithm         AlgorithmIdentifier,
    TALVERIN_TRY(read_algorithm(spki, out.algorithm));
    // subjectPublicKey  BIT STRING
    TALVERIN_TRY(spki.read_bit_string(out.key));
    return spki.expect_end();
}

Status parse_public_key_info(Bytes whole, PublicKeyInfo& out) {
    der::Reader r(whole);
    TALVERIN_TRY(read_public_key_info(r, out));
    return r.expect_end();
}

}  // namespace talverin
