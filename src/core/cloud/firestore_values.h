#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantorelle {

// Marker for a top-level field that receives the server's request time.
struct ServerTimestamp {
    friend bool operator==(const ServerTimestamp&, const ServerTimestamp&) { return true; }
};

// The single shared marker instance.
inline constexpr ServerTimestamp SERVER_TIMESTAMP{};

class PlainValue;
using PlainList = std::vector<PlainValue>;

// A document's fields (or a map value): text keys, insertion order kept.
class FieldMap {
public:
    using Entry = std::pair<QString, PlainValue>;

    FieldMap() = default;
    FieldMap(std::initializer_list<Entry> entries);

    bool contains(const QString& key) const;
    // Null when the key is absent.
    PlainValue value(const QString& key) const;
    const PlainValue* find(const QString& key) const;
    // Replaces the value in place when the key exists, else appends.
    void insert(const QString& key, PlainValue value);
    bool remove(const QString& key);
    QStringList keys() const;
    // Defined below PlainValue: the entries need its complete type.
    std::size_t size() const;
    bool isEmpty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    friend bool operator==(const FieldMap& a, const FieldMap& b);

private:
    std::vector<Entry> m_entries;
};

// A plain document value: null, boolean, 64-bit integer, double, text, map,
// list, or the server-time marker. Integers and doubles stay distinct.
class PlainValue {
public:
    enum class Kind { Null, Bool, Integer, Double, String, Map, List, ServerTime };

    PlainValue() = default;
    PlainValue(std::nullptr_t) {}
    PlainValue(bool b) : m_kind(Kind::Bool), m_bool(b) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    PlainValue(T i) : m_kind(Kind::Integer), m_int(static_cast<qint64>(i)) {}
    template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    PlainValue(T d) : m_kind(Kind::Double), m_double(static_cast<double>(d)) {}
    PlainValue(const QString& s) : m_kind(Kind::String), m_string(s) {}
    PlainValue(const char* s) : m_kind(Kind::String), m_string(QString::fromUtf8(s)) {}
    PlainValue(FieldMap map) : m_kind(Kind::Map), m_map(std::move(map)) {}
    PlainValue(PlainList list) : m_kind(Kind::List), m_list(std::move(list)) {}
    PlainValue(ServerTimestamp) : m_kind(Kind::ServerTime) {}

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isBool() const { return m_kind == Kind::Bool; }
    bool isInteger() const { return m_kind == Kind::Integer; }
    bool isDouble() const { return m_kind == Kind::Double; }
    bool isString() const { return m_kind == Kind::String; }
    bool isMap() const { return m_kind == Kind::Map; }
    bool isList() const { return m_kind == Kind::List; }
    bool isServerTimestamp() const { return m_kind == Kind::ServerTime; }

    // Accessors give the value of their own kind, or an empty default.
    bool toBool() const { return m_bool; }
    qint64 toInteger() const { return m_int; }
    double toDouble() const { return m_double; }
    const QString& toString() const { return m_string; }
    const FieldMap& toMap() const { return m_map; }
    const PlainList& toList() const { return m_list; }

    // Name of the value's kind, as shown in type errors.
    QString type_name() const;
    // Compact readable form for diagnostics and test failures.
    QString debug_text() const;

    friend bool operator==(const PlainValue& a, const PlainValue& b);

private:
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    qint64 m_int = 0;
    double m_double = 0.0;
    QString m_string;
    FieldMap m_map;
    PlainList m_list;
};

inline std::size_t FieldMap::size() const { return m_entries.size(); }
inline bool FieldMap::isEmpty() const { return m_entries.empty(); }
inline std::vector<FieldMap::Entry>::const_iterator FieldMap::begin() const { return m_entries.begin(); }
inline std::vector<FieldMap::Entry>::const_iterator FieldMap::end() const { return m_entries.end(); }

// A value that cannot be written to Firestore (the server-time marker
// nested inside a map or a list).
class FirestoreTypeError : public std::runtime_error {
public:
    explicit FirestoreTypeError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace firestore_values {

// Typed REST value of a plain value. Throws FirestoreTypeError for the
// server-time marker (it is only allowed as a top-level field).
QJsonObject encode_value(const PlainValue& value);
// Plain value of a typed REST value; kinds the application never writes
// (bytes, references, geo points) decode as null.
PlainValue decode_value(const QJsonValue& typed);
// Every entry except the server-time markers.
QJsonObject encode_fields(const FieldMap& data);
// Null or absent gives an empty map.
FieldMap decode_fields(const QJsonValue& fields);

} // namespace firestore_values

} // namespace vantorelle
