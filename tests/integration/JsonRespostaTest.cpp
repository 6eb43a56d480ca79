/*
 * Runs a table of reply texts through leRespostaJson and checks, for each one, either that it is
 * accepted as an object or that it is refused with a reason beginning with the expected text. An
 * empty problema marks a case that must be accepted, so one loop serves both outcomes.
 */
#include "integration/JsonResposta.h"

#include <gtest/gtest.h>

#include <string>

using integration::leRespostaJson;

namespace {

// The object around the arrays is a level as well, so niveis 63 makes a text 64 levels deep and
// niveis 64 makes one of 65. That is why the case at the limit passes ProfundidadeMaxima - 1.
std::string aninhado(int niveis) {
    return R"({"status":"Erro","message":)" + std::string(std::size_t(niveis), '[') +
           std::string(std::size_t(niveis), ']') + "}";
}

} // namespace

TEST(JsonResposta, RefusesWhatCannotBeReadSafely) {
    struct Case {
        const char* nome;
        std::string texto;
        const char* problema; // start of the reason; empty: accepted
    };
    const Case cases[] = {
        {"plain reply", R"({"status":"OK","message":"recebido"})", ""},
        {"at the depth limit", aninhado(integration::ProfundidadeMaxima - 1), ""},
        {"one level past it", aninhado(integration::ProfundidadeMaxima), "tem mais de 64 níveis"},
        {"two million levels", aninhado(2'000'000), "tem mais de 64 níveis"},
        {"repeated status", R"({"status":"Erro","status":"OK"})", "o membro \"status\" aparece mais"},
        {"repeated inside", R"({"status":"OK","message":{"a":1,"a":2}})", "o membro \"a\" aparece mais"},
        {"same key in two objects", R"({"a":{"k":1},"b":{"k":2},"status":"OK"})", ""},
        {"NUL byte", std::string(R"({"status":"OK","message":"a)") + '\0' + R"(b"})",
         "contém o caractere NUL"},
        {"escaped NUL", R"({"status":"OK","message":"a\u0000b"})", ""},
        {"not JSON", "aceito", "não é um JSON válido"},
        {"trailing text", R"({"status":"OK"} x)", "não é um JSON válido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nome);
        const auto lido = leRespostaJson(c.texto);
        EXPECT_EQ(lido.valida(), *c.problema == '\0') << lido.problema.toStdString();
        if (!lido.valida()) {
            EXPECT_TRUE(lido.problema.startsWith(QString::fromUtf8(c.problema))) << lido.problema.toStdString();
        } else {
            EXPECT_TRUE(lido.valor.is_object());
        }
    }
}
