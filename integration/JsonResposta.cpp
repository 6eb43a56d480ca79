/*
 * Checks the text of a reply and builds a JSON value only when it passes. leRespostaJson looks for
 * a NUL first, then streams the text through Verificador, whose callbacks track the nesting and
 * the member names of the objects still open. The first callback to return false ends the
 * streaming and leaves its reason in `problema`, which is handed on to the caller. The tree comes
 * from a second parse of the same text.
 */
#include "integration/JsonResposta.h"

#include <set>
#include <vector>

namespace integration {

namespace {

// Walks the tokens without building anything; the parser keeps its own stack, so depth costs no
// recursion here. Stops at the first fault.
class Verificador : public nlohmann::json_sax<Json> {
public:
    explicit Verificador(int profundidadeMaxima)
        : maxima_(profundidadeMaxima) {}

    QString problema;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }

    bool start_object(std::size_t) override {
        if (!entra())
            return false;
        // One set of names per open object and none for arrays: in {"a":[{"a":1}]} the inner
        // object has its own set, so its "a" is no repetition.
        chaves_.emplace_back();
        return true;
    }
    bool key(string_t& val) override {
        if (!chaves_.back().insert(val).second)
            return falha(QStringLiteral("o membro \"%1\" aparece mais de uma vez no mesmo objeto")
                             .arg(QString::fromStdString(val).left(80)));
        return true;
    }
    bool end_object() override {
        chaves_.pop_back();
        --profundidade_;
        return true;
    }
    bool start_array(std::size_t) override { return entra(); }
    bool end_array() override {
        --profundidade_;
        return true;
    }
    bool parse_error(std::size_t posicao, const std::string&, const nlohmann::detail::exception&) override {
        return falha(QStringLiteral("não é um JSON válido (byte %1)").arg(qulonglong(posicao)));
    }

private:
    bool entra() {
        // Objects and arrays count alike, and the limit itself is allowed: with a limit of 2,
        // [[1]] passes and [[[1]]] stops at the third bracket.
        if (++profundidade_ > maxima_)
            return falha(QStringLiteral("tem mais de %1 níveis de aninhamento").arg(maxima_));
        return true;
    }
    bool falha(const QString& texto) {
        if (problema.isEmpty())
            problema = texto;
        // False tells the parser to stop, so callers return this result as it is.
        return false;
    }

    int maxima_;
    int profundidade_ = 0;
    std::vector<std::set<std::string>> chaves_;
};

} // namespace

RespostaJson leRespostaJson(const std::string& texto, int profundidadeMaxima) {
    RespostaJson resposta;
    if (const auto nul = texto.find('\0'); nul != std::string::npos) {
        resposta.problema = QStringLiteral("contém o caractere NUL (byte %1)").arg(qulonglong(nul));
        return resposta;
    }
    Verificador verificador(profundidadeMaxima);
    const bool ok = Json::sax_parse(texto, &verificador);
    if (!ok || !verificador.problema.isEmpty()) {
        resposta.problema =
            verificador.problema.isEmpty() ? QStringLiteral("não é um JSON válido") : verificador.problema;
        return resposta;
    }
    // No callback and no exceptions: a failure comes back as a discarded value, tested next.
    resposta.valor = Json::parse(texto, nullptr, false);
    if (resposta.valor.is_discarded())
        resposta.problema = QStringLiteral("não é um JSON válido");
    return resposta;
}

} // namespace integration
