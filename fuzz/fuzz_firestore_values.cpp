// Firestore's typed values on arbitrary JSON: decoding never fails, and what
// was decoded encodes and decodes again to the same plain value. Fields are
// compared as a map: their order may change on the way through QJsonObject
// (keys outside Latin-1, such as one starting with a BOM, sort differently).

#include "core/cloud/firestore_values.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    QJsonValue value;
    if (document.isObject())
        value = document.object();
    else if (document.isArray())
        value = document.array();

    const PlainValue plain = firestore_values::decode_value(value);
    try {
        const PlainValue again = firestore_values::decode_value(firestore_values::encode_value(plain));
        if (!(again == plain))
            fuzzing::fail("value does not survive encode/decode", plain.debug_text() + QStringLiteral(" -> ") + again.debug_text());
    } catch (const FirestoreTypeError&) {
        fuzzing::fail("decoded value cannot be encoded", plain.debug_text());
    }

    const FieldMap fields = firestore_values::decode_fields(value);
    try {
        const FieldMap again = firestore_values::decode_fields(firestore_values::encode_fields(fields));
        if (!(again == fields))
            fuzzing::fail("fields do not survive encode/decode", PlainValue(fields).debug_text());
    } catch (const FirestoreTypeError&) {
        fuzzing::fail("decoded fields cannot be encoded", PlainValue(fields).debug_text());
    }
    return 0;
}
