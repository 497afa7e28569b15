/*
 * Converts between PlainValue trees and the typed JSON values of the Firestore REST API, and
 * implements the small ordered map and the tagged value those trees are built from. encode_value
 * and decode_value recurse through maps and lists, and encode_fields and decode_fields apply them
 * to a document's top-level fields. FieldMap keeps its entries in a vector with unique keys, so
 * lookups are linear and equality ignores order. The server-time marker is only accepted at the
 * top level: encode_fields drops it and encode_value throws on it.
 */
#include "core/cloud/firestore_values.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace vantorelle {

// ---- FieldMap ---------------------------------------------------------------

FieldMap::FieldMap(std::initializer_list<Entry> entries)
{
    // Goes through insert, so a key repeated in the list keeps its first position and takes its
    // last value.
    for (const Entry& entry : entries) {
        insert(entry.first, entry.second);
    }
}

const PlainValue* FieldMap::find(const QString& key) const
{
    // Linear scan, and insert keeps keys unique, so the first match is the only one. The returned
    // pointer points into m_entries and is no longer usable after any insert or remove.
    for (const Entry& entry : m_entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool FieldMap::contains(const QString& key) const
{
    return find(key) != nullptr;
}

PlainValue FieldMap::value(const QString& key) const
{
    const PlainValue* found = find(key);
    // An absent key gives a default PlainValue, which is Null, so a stored null and a missing key
    // look the same here; contains or find tell them apart.
    return found != nullptr ? *found : PlainValue();
}

void FieldMap::insert(const QString& key, PlainValue value)
{
    for (Entry& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    // New keys go to the end, and keys(), iteration and debug_text all follow that order.
    m_entries.emplace_back(key, std::move(value));
}

bool FieldMap::remove(const QString& key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

QStringList FieldMap::keys() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const Entry& entry : m_entries) {
        out.append(entry.first);
    }
    return out;
}

bool operator==(const FieldMap& a, const FieldMap& b)
{
    // Order does not make two documents different.
    if (a.size() != b.size()) {
        return false;
    }
    // Keys are unique in both maps. Equal sizes plus every key of a found in b with an equal value
    // therefore means the same key set, so {x:1, y:2} equals {y:2, x:1}.
    for (const FieldMap::Entry& entry : a) {
        const PlainValue* other = b.find(entry.first);
        if (other == nullptr || !(*other == entry.second)) {
            return false;
        }
    }
    return true;
}

// ---- PlainValue -------------------------------------------------------------

QString PlainValue::type_name() const
{
    // This text appears in error messages, such as the one encode_value throws.
    switch (m_kind) {
    case Kind::Null: return QStringLiteral("NoneType");
    case Kind::Bool: return QStringLiteral("bool");
    case Kind::Integer: return QStringLiteral("int");
    case Kind::Double: return QStringLiteral("float");
    case Kind::String: return QStringLiteral("str");
    case Kind::Map: return QStringLiteral("dict");
    case Kind::List: return QStringLiteral("list");
    case Kind::ServerTime: return QStringLiteral("ServerTimestamp");
    }
    // Reached only if m_kind holds a value outside the enum.
    return QStringLiteral("unknown");
}

QString PlainValue::debug_text() const
{
    switch (m_kind) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Bool: return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Integer: return QStringLiteral("int(%1)").arg(m_int);
    // Seventeen significant digits print any double so that it reads back to the same value; 0.1
    // shows as double(0.10000000000000001).
    case Kind::Double: return QStringLiteral("double(%1)").arg(m_double, 0, 'g', 17);
    // No escaping is done, so quotes inside the text are printed as they are.
    case Kind::String: return QLatin1Char('"') + m_string + QLatin1Char('"');
    case Kind::ServerTime: return QStringLiteral("SERVER_TIMESTAMP");
    case Kind::Map: {
        QStringList parts;
        for (const FieldMap::Entry& entry : m_map) {
            parts.append(entry.first + QStringLiteral(": ") + entry.second.debug_text());
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Kind::List: {
        QStringList parts;
        for (const PlainValue& item : m_list) {
            parts.append(item.debug_text());
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    }
    return {};
}

bool operator==(const PlainValue& a, const PlainValue& b)
{
    // Kinds are compared first, so an integer 1 and a double 1.0 are different.
    if (a.m_kind != b.m_kind) {
        return false;
    }
    switch (a.m_kind) {
    case PlainValue::Kind::Null:
    // Neither kind carries a payload, so any two values of that kind are equal.
    case PlainValue::Kind::ServerTime: return true;
    case PlainValue::Kind::Bool: return a.m_bool == b.m_bool;
    case PlainValue::Kind::Integer: return a.m_int == b.m_int;
    case PlainValue::Kind::Double:
        // NaN is made equal to NaN, so a value decoded from the NaN text compares equal to the one
        // sent. 0.0 and -0.0 are also equal under ==.
        return a.m_double == b.m_double || (std::isnan(a.m_double) && std::isnan(b.m_double));
    case PlainValue::Kind::String: return a.m_string == b.m_string;
    case PlainValue::Kind::Map: return a.m_map == b.m_map;
    case PlainValue::Kind::List: return a.m_list == b.m_list;
    }
    return false;
}

FirestoreTypeError::FirestoreTypeError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace firestore_values {

namespace {

QJsonValue encode_double(double x)
{
    // JSON has no NaN or infinities; the REST API takes them as text.
    if (std::isnan(x)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(x)) {
        return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    return x;
}

// Accepts both forms: the three special texts, other text parsed as a number, or a JSON number.
double decode_double(const QJsonValue& raw)
{
    if (raw.isString()) {
        const QString text = raw.toString().trimmed();
        if (text == QLatin1String("NaN")) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (text == QLatin1String("Infinity")) {
            return std::numeric_limits<double>::infinity();
        }
        if (text == QLatin1String("-Infinity")) {
            return -std::numeric_limits<double>::infinity();
        }
        return text.toDouble();
    }
    return raw.toDouble();
}

// REST JSON carries int64 values as decimal text, which is also how encode_value sends them; text
// that cannot be parsed gives 0.
qint64 decode_integer(const QJsonValue& raw)
{
    if (raw.isString()) {
        return raw.toString().trimmed().toLongLong();
    }
    return raw.toInteger();
}

} // namespace

QJsonObject encode_value(const PlainValue& value)
{
    switch (value.kind()) {
    case PlainValue::Kind::Null: return QJsonObject{{QStringLiteral("nullValue"), QJsonValue::Null}};
    case PlainValue::Kind::Bool: return QJsonObject{{QStringLiteral("booleanValue"), value.toBool()}};
    case PlainValue::Kind::Integer:
        // Sent as text because a JSON number is read as a double and loses precision above 2^53.
        return QJsonObject{{QStringLiteral("integerValue"), QString::number(value.toInteger())}};
    case PlainValue::Kind::Double: return QJsonObject{{QStringLiteral("doubleValue"), encode_double(value.toDouble())}};
    case PlainValue::Kind::String: return QJsonObject{{QStringLiteral("stringValue"), value.toString()}};
    case PlainValue::Kind::Map: {
        QJsonObject fields;
        for (const FieldMap::Entry& entry : value.toMap()) {
            // QJsonObject keeps its keys sorted, so the encoded map does not carry the FieldMap's
            // insertion order.
            fields.insert(entry.first, encode_value(entry.second));
        }
        return QJsonObject{{QStringLiteral("mapValue"), QJsonObject{{QStringLiteral("fields"), fields}}}};
    }
    case PlainValue::Kind::List: {
        QJsonArray values;
        for (const PlainValue& item : value.toList()) {
            values.append(encode_value(item));
        }
        return QJsonObject{{QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), values}}}};
    }
    // The marker has no typed form, so it falls through to the throw below.
    case PlainValue::Kind::ServerTime: break;
    }
    throw FirestoreTypeError(QStringLiteral("Nieobsługiwany typ wartości Firestore: %1").arg(value.type_name()));
}

PlainValue decode_value(const QJsonValue& typed)
{
    // A non-object gives an empty object, which matches no key and decodes as null.
    const QJsonObject obj = typed.toObject();
    // The first key found here decides the kind; a well-formed value has exactly one such key.
    if (obj.contains(QLatin1String("nullValue"))) {
        return PlainValue();
    }
    if (obj.contains(QLatin1String("booleanValue"))) {
        return PlainValue(obj.value(QLatin1String("booleanValue")).toBool());
    }
    if (obj.contains(QLatin1String("integerValue"))) {
        return PlainValue(decode_integer(obj.value(QLatin1String("integerValue"))));
    }
    if (obj.contains(QLatin1String("doubleValue"))) {
        return PlainValue(decode_double(obj.value(QLatin1String("doubleValue"))));
    }
    if (obj.contains(QLatin1String("stringValue"))) {
        return PlainValue(obj.value(QLatin1String("stringValue")).toString());
    }
    if (obj.contains(QLatin1String("timestampValue"))) {
        // Timestamps travel as their RFC 3339 text, never parsed.
        return PlainValue(obj.value(QLatin1String("timestampValue")).toString());
    }
    if (obj.contains(QLatin1String("mapValue"))) {
        // A mapValue without a fields member decodes to an empty map through decode_fields.
        return PlainValue(decode_fields(obj.value(QLatin1String("mapValue")).toObject().value(QLatin1String("fields"))));
    }
    if (obj.contains(QLatin1String("arrayValue"))) {
        PlainList list;
        // A missing values member gives an empty array, so an empty list decodes to an empty
        // PlainList.
        const QJsonArray values = obj.value(QLatin1String("arrayValue")).toObject().value(QLatin1String("values")).toArray();
        list.reserve(static_cast<std::size_t>(values.size()));
        for (const QJsonValue& item : values) {
            list.push_back(decode_value(item));
        }
        return PlainValue(std::move(list));
    }
    // Any other kind key, or none at all, gives null.
    return PlainValue();
}

QJsonObject encode_fields(const FieldMap& data)
{
    QJsonObject out;
    for (const FieldMap::Entry& entry : data) {
        // Only top-level markers are dropped here; a marker nested in a map or list still reaches
        // encode_value and throws.
        if (entry.second.isServerTimestamp()) {
            continue;
        }
        out.insert(entry.first, encode_value(entry.second));
    }
    return out;
}

FieldMap decode_fields(const QJsonValue& fields)
{
    FieldMap out;
    const QJsonObject obj = fields.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // Fields arrive in QJsonObject's sorted key order, and that becomes the FieldMap's order.
        out.insert(it.key(), decode_value(it.value()));
    }
    return out;
}

} // namespace firestore_values

} // namespace vantorelle
