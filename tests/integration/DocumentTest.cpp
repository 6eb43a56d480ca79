#include "integration/JsonDataset.h"
#include "integration/Webhooks_API_Conn.h"
#include "integration/Webhooks_API_Inventario.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using db::FieldType;
using integration::Json;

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

TEST(JsonRowsConversion, MembersAreLowerCaseInColumnOrderAndRowsInOrder) {
    integration::TableRows rows({{"Zeta", FieldType::Integer}, {"ALFA", FieldType::String}});
    rows.addRow({1, QString("a")});
    rows.addRow({2, QVariant()});
    EXPECT_EQ(integration::rowsToJson(rows).dump(), R"([{"zeta":1,"alfa":"a"},{"zeta":2,"alfa":""}])");
    EXPECT_EQ(integration::rowToJson(rows, 1).dump(), R"({"zeta":2,"alfa":""})");

    integration::TableRows empty({{"a", FieldType::Integer}});
    EXPECT_EQ(integration::rowsToJson(empty).dump(), "[]");
}

TEST(HeadJson, KeepsMemberOrderAndTheIdAsANumber) {
    EXPECT_EQ(TConexao::RetornaHeadJson("Inventario", "insert", "1234").dump(),
              R"({"documento":"Inventario","operacao":"insert","id_integracao":1234})");
    EXPECT_THROW(TConexao::RetornaHeadJson("Inventario", "insert", "12a"), core::Error);
}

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

    EXPECT_EQ(TInventario::Documento("D", "1234", header, items).dump(),
              R"({"documento":"Inventario","operacao":"delete","id_integracao":1234,)"
              R"("dados":{"codigo_empresa":1,"documento":1234,"data":"2024-05-06 14:30:00",)"
              R"("itens":[{"codigo_produto":"1001","quantidade":3,"peso":33.5},)"
              R"({"codigo_produto":"1002","quantidade":0,"peso":0}]}})");

    integration::TableRows undated({{"codigo_empresa", FieldType::Integer},
                                    {"documento", FieldType::Integer},
                                    {"data", FieldType::DateTime}});
    undated.addRow({1, 7, QVariant()});
    EXPECT_EQ(TInventario::Documento("I", "7", undated, items)["dados"]["data"], nullptr);
}

} // namespace
