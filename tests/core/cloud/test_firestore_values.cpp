/*
 * Checks the mapping between plain values and Firestore's typed JSON values in both directions.
 * encode_value and encode_fields build typed objects, and decode_value and decode_fields read them
 * back. Data-driven slots feed rows of a value and its expected JSON. Round trips pass through
 * serialised bytes, so the number kinds must survive text. Separate checks cover server forms the
 * encoder never writes, the server-timestamp sentinel, and empty input to decode_fields.
 */
#include "core/cloud/firestore_values.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace vantorelle;
namespace fv = vantorelle::firestore_values;

namespace QTest {
// QCOMPARE prints mismatching values through this specialisation. It returns a heap copy made by
// qstrdup, which QTest frees after printing, so the text outlives the temporary QString.
template <>
char* toString(const PlainValue& value)
{
    return qstrdup(value.debug_text().toUtf8().constData());
}
} // namespace QTest

namespace {

// Parses an object literal for the expected rows. Malformed text gives an empty object, so a typo
// shows up as a failed comparison rather than a crash.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestFirestoreValues : public QObject {
    Q_OBJECT

private slots:
    void encodes_each_kind_data()
    {
        QTest::addColumn<PlainValue>("value");
        QTest::addColumn<QJsonObject>("expected");
        // Each row pairs one plain value with its exact typed object. Integers go out as decimal
        // strings and doubles as JSON numbers, so the two kinds never collide on the wire.
        QTest::newRow("null") << PlainValue() << json(R"({"nullValue": null})");
        QTest::newRow("true stays boolean") << PlainValue(true) << json(R"({"booleanValue": true})");
        QTest::newRow("false stays boolean") << PlainValue(false) << json(R"({"booleanValue": false})");
        QTest::newRow("integer as decimal text") << PlainValue(42) << json(R"({"integerValue": "42"})");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold. The expected text shows the
        // integer is written from the 64-bit value, not through a double.
        QTest::newRow("large integer exact") << PlainValue(qint64(9007199254740993LL))
                                             << json(R"({"integerValue": "9007199254740993"})");
        QTest::newRow("negative integer") << PlainValue(qint64(-7)) << json(R"({"integerValue": "-7"})");
        QTest::newRow("double as number") << PlainValue(2.5) << json(R"({"doubleValue": 2.5})");
        QTest::newRow("text") << PlainValue(QStringLiteral("Śniadanie")) << json(R"({"stringValue": "Śniadanie"})");
        QTest::newRow("empty map") << PlainValue(FieldMap{}) << json(R"({"mapValue": {"fields": {}}})");
        QTest::newRow("empty list") << PlainValue(PlainList{}) << json(R"({"arrayValue": {"values": []}})");
        // 120.0 is a double, so it encodes as doubleValue even though its JSON form is the whole
        // number 120. The list holds an integer and a boolean, and each is typed separately.
        QTest::newRow("nested") << PlainValue(FieldMap{{QStringLiteral("g"), 120.0}, {QStringLiteral("n"), PlainList{1, true}}})
                                << json(R"({"mapValue": {"fields": {"g": {"doubleValue": 120},
                                           "n": {"arrayValue": {"values": [{"integerValue": "1"}, {"booleanValue": true}]}}}}})");
    }

    void encodes_each_kind()
    {
        QFETCH(PlainValue, value);
        QFETCH(QJsonObject, expected);
        // QJsonObject equality compares keys and values, so an extra or differently typed key
        // fails the row.
        QCOMPARE(fv::encode_value(value), expected);
    }

    void round_trip_keeps_kind_data()
    {
        QTest::addColumn<PlainValue>("value");
        QTest::newRow("integer") << PlainValue(3);
        // 2.0 prints as 2 in JSON and could be read back as an integer; this row checks that the
        // decoder keeps it a double.
        QTest::newRow("whole double stays double") << PlainValue(2.0);
        QTest::newRow("fraction") << PlainValue(0.1);
        QTest::newRow("boolean") << PlainValue(true);
        // The int64 extremes survive only because integers travel as text; as JSON numbers they
        // would be rounded to doubles.
        QTest::newRow("int64 max") << PlainValue(std::numeric_limits<qint64>::max());
        QTest::newRow("int64 min") << PlainValue(std::numeric_limits<qint64>::min());
        QTest::newRow("null") << PlainValue();
        // The quotes and the newline exercise escaping in the compact wire bytes.
        QTest::newRow("text") << PlainValue(QStringLiteral("zupa \"pomidorowa\"\n"));
        QTest::newRow("map in list") << PlainValue(PlainList{FieldMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1.0}}});
    }

    void round_trip_keeps_kind()
    {
        QFETCH(PlainValue, value);
        // Through the wire format too, not only through the JSON object.
        const QByteArray wire = QJsonDocument(fv::encode_value(value)).toJson(QJsonDocument::Compact);
        const PlainValue back = fv::decode_value(QJsonDocument::fromJson(wire).object());
        // The kind is checked apart from the value, so a changed kind is reported as such.
        QCOMPARE(back.kind(), value.kind());
        QCOMPARE(back, value);
    }

    void decodes_server_forms_data()
    {
        QTest::addColumn<QJsonObject>("typed");
        QTest::addColumn<PlainValue>("expected");
        // These are server forms the encoder never produces: doubles sent as text, whole-number
        // doubles, timestamps, and kinds that have no plain type.
        QTest::newRow("double given as text") << json(R"({"doubleValue": "1.5"})") << PlainValue(1.5);
        QTest::newRow("whole double number") << json(R"({"doubleValue": 3})") << PlainValue(3.0);
        QTest::newRow("timestamp kept as text") << json(R"({"timestampValue": "2026-12-15T10:00:00.123456Z"})")
                                                << PlainValue(QStringLiteral("2026-12-15T10:00:00.123456Z"));
        // Bytes and references have no plain kind and decode to null instead of throwing.
        QTest::newRow("bytes become null") << json(R"({"bytesValue": "AAE="})") << PlainValue();
        QTest::newRow("reference becomes null") << json(R"({"referenceValue": "projects/p/x"})") << PlainValue();
        // A map or array missing its inner key decodes to an empty container, not to null.
        QTest::newRow("map without fields") << json(R"({"mapValue": {}})") << PlainValue(FieldMap{});
        QTest::newRow("array without values") << json(R"({"arrayValue": {}})") << PlainValue(PlainList{});
        QTest::newRow("boolean is not integer") << json(R"({"booleanValue": true})") << PlainValue(true);
    }

    void decodes_server_forms()
    {
        QFETCH(QJsonObject, typed);
        QFETCH(PlainValue, expected);
        const PlainValue value = fv::decode_value(typed);
        QCOMPARE(value.kind(), expected.kind());
        QCOMPARE(value, expected);
    }

    void server_timestamp_only_at_top_level()
    {
        // At top level, encode_fields drops SERVER_TIMESTAMP entirely, so only "name" remains
        // among the keys.
        FieldMap data{{QStringLiteral("name"), QStringLiteral("Mleko")}, {QStringLiteral("updated_at"), SERVER_TIMESTAMP}};
        const QJsonObject fields = fv::encode_fields(data);
        QCOMPARE(fields.keys(), QStringList{QStringLiteral("name")});

        const PlainValue nested(FieldMap{{QStringLiteral("t"), SERVER_TIMESTAMP}});
        try {
            // Below top level the sentinel has no encoding, so encode_fields throws
            // FirestoreTypeError naming the kind. encode_value does the same for a list that
            // contains it.
            fv::encode_fields(FieldMap{{QStringLiteral("meta"), nested}});
            QFAIL("a nested server timestamp must be refused");
        } catch (const FirestoreTypeError& error) {
            QCOMPARE(error.message(), QStringLiteral("Nieobsługiwany typ wartości Firestore: ServerTimestamp"));
        }
        QVERIFY_THROWS_EXCEPTION(FirestoreTypeError, fv::encode_value(PlainValue(PlainList{SERVER_TIMESTAMP})));
    }

    void decode_fields_of_nothing_is_empty()
    {
        // An undefined value and a JSON null both yield an empty map instead of throwing.
        QVERIFY(fv::decode_fields(QJsonValue()).isEmpty());
        QVERIFY(fv::decode_fields(QJsonValue(QJsonValue::Null)).isEmpty());
        // Decoded as fields, the integer text "5" and the double number 5 each keep their own
        // kind.
        const FieldMap map = fv::decode_fields(json(R"({"n": {"integerValue": "5"}, "g": {"doubleValue": 5}})"));
        QVERIFY(map.value(QStringLiteral("n")).isInteger());
        QVERIFY(map.value(QStringLiteral("g")).isDouble());
    }
};

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestFirestoreValues)
#include "test_firestore_values.moc"
