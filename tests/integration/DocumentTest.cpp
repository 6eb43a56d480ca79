/*
 * Checks how table rows become the JSON text sent to the integration API, comparing exact text
 * because member order and number format matter. Values are converted by column type, rows are
 * built from values, and TInventario::Documento joins a header row and item rows under the
 * document's head. The same conversion exists in two forms: one builds a Json value and dumps it,
 * the other appends straight to a string. The last test holds the second to the first. No database
 * or network takes part.
 */
#include "integration/JsonDataset.h"
#include "integration/Webhooks_API_Conn.h"
#include "integration/Webhooks_API_Inventario.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using db::FieldType;
using integration::Json;

// The column type decides what a null becomes: "" for text, 0 for numbers and null for dates.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through one would show as
// a last digit of 2. Seconds are cut and not rounded: 59.900 gives 59.
TEST(JsonValue, FollowsTheColumnType) {
    const QDateTime dt(QDate(2024, 3, 7), QTime(8, 5, 9));
    struct Case {
        FieldType type;
        QVariant value;
        const char* json;
    } cases[] = {
        {FieldType::String, QString("ção \"x\""), R"("ção \"x\"")"},
        {FieldType::String, QVariant(), R"("")"},
        {FieldType::Memo, QVariant(), R"("")"},
        {FieldType::Integer, 42, "42"},
        {FieldType::Integer, QVariant(), "0"},
        {FieldType::LargeInt, qlonglong(9007199254740993LL), "9007199254740993"},
        {FieldType::Float, 12.5, "12.5"},
        {FieldType::Float, 1234.0, "1234"},
        {FieldType::Float, -0.0, "0"},
        {FieldType::Float, 0.1, "0.1"},
        {FieldType::Float, 33.5, "33.5"},
        {FieldType::Float, -7.25, "-7.25"},
        {FieldType::Float, QVariant(), "0"},
        {FieldType::DateTime, dt, R"("2024-03-07 08:05:09")"},
        {FieldType::DateTime, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 900)),
         R"("2024-12-31 23:59:59")"},
        {FieldType::DateTime, QVariant(), "null"},
        {FieldType::Date, QDateTime(QDate(2024, 1, 2), QTime(0, 0)), R"("2024-01-02")"},
        {FieldType::Date, QVariant(), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(integration::jsonValue(c.type, c.value).dump(), c.json) << c.value.toString().toStdString();
}

// The columns are out of alphabetical order on purpose: a JSON object that sorts its members would
// put "alfa" first.
TEST(JsonRowsConversion, MembersAreLowerCaseInColumnOrderAndRowsInOrder) {
    integration::TableRows rows({{"Zeta", FieldType::Integer}, {"ALFA", FieldType::String}});
    rows.addRow({1, QString("a")});
    rows.addRow({2, QVariant()});
    EXPECT_EQ(integration::rowsToJson(rows).dump(), R"([{"zeta":1,"alfa":"a"},{"zeta":2,"alfa":""}])");
    // Rows count from zero, so 1 is the second row.
    EXPECT_EQ(integration::rowToJson(rows, 1).dump(), R"({"zeta":2,"alfa":""})");

    integration::TableRows empty({{"a", FieldType::Integer}});
    // No rows must give an empty array and not null.
    EXPECT_EQ(integration::rowsToJson(empty).dump(), "[]");
}

TEST(HeadJson, KeepsMemberOrderAndTheIdAsANumber) {
    EXPECT_EQ(TConexao::RetornaHeadJson("Inventario", "insert", "1234").dump(),
              R"({"documento":"Inventario","operacao":"insert","id_integracao":1234})");
    // The whole key has to be a number. Text such as "12a" raises an error instead of being read
    // as 12.
    EXPECT_THROW(TConexao::RetornaHeadJson("Inventario", "insert", "12a"), core::Error);
}

// RetornaOperacao also takes the word "Delete", and whatever it does not know, the empty string
// included, becomes "update". Identificador falls back differently: an unknown letter gives
// "PATCH".
TEST(Operation, WordsAndLogIdentifiers) {
    EXPECT_EQ(TConexao::RetornaOperacao("I"), "insert");
    EXPECT_EQ(TConexao::RetornaOperacao("Delete"), "delete");
    EXPECT_EQ(TConexao::RetornaOperacao("U"), "update");
    EXPECT_EQ(TConexao::RetornaOperacao("X"), "update");
    EXPECT_EQ(TConexao::RetornaOperacao(""), "update");
    EXPECT_EQ(TConexao::Identificador("I"), "INCLUSÃO");
    EXPECT_EQ(TConexao::Identificador("U"), "ALTERAÇÃO");
    EXPECT_EQ(TConexao::Identificador("G"), "CONSULTA");
    EXPECT_EQ(TConexao::Identificador("D"), "EXCLUSÃO");
    EXPECT_EQ(TConexao::Identificador("Z"), "PATCH");
}

// The code is written as a string, and 404 is what it holds when the caller passes none.
TEST(JsonErro, ThreeStringMembers) {
    EXPECT_EQ(TConexao::JsonErro("URL API não informado."),
              R"({"errorCode":"404","status":"Erro","message":"URL API não informado."})");
}

TEST(InventoryDocument, HeaderThenItemsInTheDocumentsOrder) {
    integration::TableRows header({{"codigo_empresa", FieldType::Integer},
                                   {"documento", FieldType::Integer},
                                   {"data", FieldType::DateTime}});
    header.addRow({1, 1234, QDateTime(QDate(2024, 5, 6), QTime(14, 30, 0))});
    integration::TableRows items({{"codigo_produto", FieldType::String},
                                  {"quantidade", FieldType::LargeInt},
                                  {"peso", FieldType::Float}});
    items.addRow({QString("1001"), qlonglong(3), 33.5});
    items.addRow({QString("1002"), qlonglong(0), 0.0});

    // The header's columns go inside "dados" with "itens" as the last member, and the head stays
    // outside. The letter D becomes the word "delete", and the weight 0.0 is written as a plain 0.
    EXPECT_EQ(TInventario::Documento("D", "1234", header, items),
              R"({"documento":"Inventario","operacao":"delete","id_integracao":1234,)"
              R"("dados":{"codigo_empresa":1,"documento":1234,"data":"2024-05-06 14:30:00",)"
              R"("itens":[{"codigo_produto":"1001","quantidade":3,"peso":33.5},)"
              R"({"codigo_produto":"1002","quantidade":0,"peso":0}]}})");

    integration::TableRows undated({{"codigo_empresa", FieldType::Integer},
                                    {"documento", FieldType::Integer},
                                    {"data", FieldType::DateTime}});
    undated.addRow({1, 7, QVariant()});
    // Parsed back so that the date alone is compared and not the whole text; a header row without
    // a date reads as null here.
    EXPECT_EQ(Json::parse(TInventario::Documento("I", "7", undated, items))["dados"]["data"], nullptr);

    // No header row: the items alone.
    integration::TableRows none({{"codigo_empresa", FieldType::Integer}});
    EXPECT_EQ(Json::parse(TInventario::Documento("I", "7", none, items))["dados"].size(), 1u);
}

// The text written straight is the text the JSON library dumps for the same values.
TEST(JsonText, WrittenStraightIsWhatTheLibraryDumps) {
    const QDateTime dt(QDate(2024, 3, 7), QTime(8, 5, 9));
    // The first text mixes characters that JSON must escape (quote, backslash, those below 0x20)
    // with 0x7F, which needs no escape. The third has a character outside the basic plane and a
    // lone surrogate, which has no valid UTF-8 form, so both ways must treat it alike.
    const std::pair<FieldType, QVariant> cases[] = {
        {FieldType::String, QString("ção \"x\" \\ \b\f\n\r\t \x01\x1f\x7f fim")},
        {FieldType::String, QString("plain ascii 123")},
        {FieldType::String, QString::fromUtf16(u"\U0001F600 e \xD800 solto")},
        {FieldType::String, QVariant()},
        {FieldType::Memo, QString("a\nb")},
        {FieldType::Integer, 42},
        {FieldType::LargeInt, qlonglong(-9007199254740993LL)},
        {FieldType::Integer, QVariant()},
        {FieldType::Float, QVariant()},
        {FieldType::DateTime, dt},
        {FieldType::DateTime, QVariant()},
        {FieldType::Date, dt},
        {FieldType::Boolean, true},
    };
    // appendValue adds to the end of the string it is given, so every value starts with a fresh
    // one.
    for (const auto& [type, value] : cases) {
        std::string out;
        integration::appendValue(out, type, value);
        EXPECT_EQ(out, integration::jsonValue(type, value).dump()) << value.toString().toStdString();
    }
    // Numbers on every scale, the library's switch between fixed and exponent forms included.
    const double doubles[] = {0.1,    -0.25,  1e-4,   1.5e-4,  1e-5,     -3.25e-7, 12345678901234.5,
                              1.5e15, 9.5e18, 1e300,  -1e-300, 2.5e-308, 5e-324,   0.30000000000000004,
                              1e15,   1e16,   1234.0, -0.0,    33.5,     1.0 / 3,  6.02214076e23};
    for (double d : doubles) {
        std::string out;
        integration::appendValue(out, FieldType::Float, d);
        EXPECT_EQ(out, integration::jsonValue(FieldType::Float, d).dump()) << d;
    }
    integration::TableRows rows({{"Zeta", FieldType::Integer}, {"ALFA", FieldType::String}});
    rows.addRow({1, QString("a")});
    rows.addRow({2, QVariant()});
    std::string all;
    integration::appendRows(all, rows);
    EXPECT_EQ(all, integration::rowsToJson(rows).dump());
    std::string one;
    integration::appendRow(one, rows, 1);
    EXPECT_EQ(one, integration::rowToJson(rows, 1).dump());
    integration::TableRows empty({{"a", FieldType::Integer}});
    std::string none;
    // The brackets must be written even when there is no row to put between them.
    integration::appendRows(none, empty);
    EXPECT_EQ(none, "[]");
}

} // namespace
