// vorna-coleta: what the plant's handheld readers do while an inventory is counted, from the
// command line. Every sub-command calls a host routine; a refused input writes nothing.
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Goes to standard output whether the help was asked for or the command line was unusable. main
// tells the two apart by its exit status: 0 after --help, 2 when the sub-command is missing or
// unknown.
void usage() {
    std::puts(
        "usage: vorna-coleta [--db CONNINFO] SUBCOMANDO ...\n"
        "  conta INVENTARIO CONTAGEM CAIXA [--endereco ID] [--pallet ID [--volume N] [--peso-pallet KG]\n"
        "        [--producao DATA] [--validade DATA]]\n"
        "      conta a caixa (etiqueta) na contagem do inventário, no endereço informado ou no seu\n"
        "  leitura INVENTARIO CONTAGEM CODIGO [--peso KG] [--quantidade N] [--usuario U] [--maquina M]\n"
        "      registra a leitura de um código de barras (etiqueta, EAN ou código desconhecido); a\n"
        "      etiqueta de uma caixa é lida uma vez por contagem (EAN: uma leitura por unidade)\n"
        "  importa INVENTARIO CONTAGEM ARQUIVO.csv [--usuario U] [--maquina M]\n"
        "      registra as leituras de um arquivo do coletor: codigo;peso;quantidade[;data hora]\n"
        "      (cabeçalho opcional; separador ';', decimais com ',' ou '.'); nada é gravado se uma\n"
        "      linha for recusada; uma etiqueta já lida na contagem (ou antes no arquivo) não é\n"
        "      gravada: o resultado diz quantas e em que linhas\n"
        "  saldo ALMOXARIFADO PRODUTO\n"
        "      saldo de estoque do produto (código) no almoxarifado\n"
        "  --db   string de conexão libpq ou serviço (padrão: $VORNA_DB, senão os padrões da libpq)\n"
        "  KG     peso de 0 a 999999,999 (decimais com ',' ou '.')\n"
        "  N      quantidade maior que 0 e menor que 1000000; volume do pallet inteiro, de 1 a 999999\n"
        "  DATA   dd/mm/aaaa ou aaaa-mm-dd");
}

// Owner of the connection for the whole run. libpq hands out a PGconn even when connecting fails,
// and that one needs PQfinish too, so main stores the handle here before it looks at the status.
struct Connection {
    PGconn* conn = nullptr;
    ~Connection() {
        if (conn)
            PQfinish(conn);
    }
};

// Sole owner of one PGresult. It can be moved but not copied, so the result is cleared once; a
// moved-from Result holds null, which PQclear ignores.
struct Result {
    PGresult* res = nullptr;
    explicit Result(PGresult* r)
        : res(r) {}
    ~Result() { PQclear(res); }
    Result(Result&& outro) noexcept
        : res(std::exchange(outro.res, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    // A null result counts as a failure, because PQresultStatus reports it as a fatal error.
    // PGRES_COPY_IN is not a success here either, so importa tests for that status itself.
    bool ok() const {
        const auto s = PQresultStatus(res);
        return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK;
    }
    // Prefers the server's primary message, which has no severity prefix, detail or context.
    // Results that libpq builds on the client side carry no such field, and for them the full
    // message text is used.
    std::string error() const {
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        return primary ? primary : PQresultErrorMessage(res);
    }
};

// One statement with text parameters (std::nullopt is NULL). With `espera`, the statement is sent
// without blocking and espera is called about every half second until the answer comes.
Result run(PGconn* conn, const char* sql, const std::vector<std::optional<std::string>>& params,
           const std::function<void()>& espera = {}) {
    // Holds pointers into the strings of params, not copies. They stay valid because params
    // outlives the call and is not changed here.
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    // Without parameter types the server infers them from the statement, which is why some SQL
    // texts below cast their parameters. The final 0 asks for the results as text.
    if (!espera)
        return Result(
            PQexecParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    // When sending fails there is no server result. PQmakeEmptyPGresult copies the connection's
    // current error message into an error result, so callers need just the one check with ok().
    if (PQsendQueryParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) != 1)
        return Result(PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR));
    // Called once before any waiting, so that a notice is up from the start and not after the
    // first half second.
    espera();
    // PQisBusy is true while PQgetResult would block. The poll sleeps until data arrives or 500 ms
    // pass, and espera runs when the time is up; PQconsumeInput then takes in what has come,
    // without which PQisBusy would not change.
    while (PQisBusy(conn)) {
        pollfd p{PQsocket(conn), POLLIN, 0};
        if (poll(&p, 1, 500) == 0)
            espera();
        // The connection failed. The loop is left and PQgetResult below delivers the error.
        if (PQconsumeInput(conn) != 1)
            break;
    }
    // The statement's result, then the end of its answer.
    Result r(PQgetResult(conn));
    // libpq accepts no new command on the connection until PQgetResult has returned null, so any
    // further results are taken and dropped.
    while (PGresult* resto = PQgetResult(conn))
        PQclear(resto);
    // Callers count on a result they can ask for a status and a message, so a missing one becomes
    // an error result.
    if (!r.res)
        return Result(PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR));
    return r;
}

// Accepts unsigned digits alone, at most 18 of them: the largest signed 64-bit number has 19, so
// an accepted text can be converted without overflow. Leading zeros pass; an empty text, a sign or
// a blank does not.
bool inteiro(const std::string& s) {
    if (s.empty() || s.size() > 18)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// What a counted number may be: weights from 0, quantities and volumes above 0, volumes whole; all
// below a million (the host routines and the table constraints say the same).
struct Faixa {
    // When false, a value that is zero in both its parts is refused: "0", "00" and "0,0" alike.
    bool zeroAceito;
    // When true, a fraction may hold zeros and nothing else.
    bool inteiro;
    // The range in words, put in brackets after the refused value in error messages.
    const char* texto;
};
constexpr Faixa Peso{true, false, "de 0 a 999999,999 kg"};
constexpr Faixa Quantidade{false, false, "maior que 0 e menor que 1000000"};
constexpr Faixa Volume{false, true, "número inteiro de 1 a 999999"};

// Plain decimal digits with '.' or ',' as separator (no sign, exponent, "nan" or "inf") within the
// range; the text the server gets, or nothing.
std::optional<std::string> numero(std::string s, const Faixa& faixa) {
    // With one separator left to look for, a text with both kinds fails further down: "1.234,5"
    // becomes "1.234.5", and the second '.' is no digit of the fraction.
    for (char& c : s)
        if (c == ',')
            c = '.';
    const auto ponto = s.find('.');
    const std::string inteira = s.substr(0, ponto);
    const std::string fracao = ponto == std::string::npos ? std::string() : s.substr(ponto + 1);
    const auto digitos = [](const std::string& t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A separator needs digits on both sides, so ",5" and "5," are refused, as is an empty text.
    if (inteira.empty() || !digitos(inteira) || !digitos(fracao) ||
        (ponto != std::string::npos && fracao.empty()))
        return std::nullopt;
    // Leading zeros do not count towards the size. "0001234567" has its first significant digit at
    // index 3, which leaves 7 digits and a refusal; "0000123" leaves 3 and passes. Comparing
    // lengths avoids any conversion to a floating-point number.
    const auto significativa = inteira.find_first_not_of('0');
    if (significativa != std::string::npos && inteira.size() - significativa > 6)
        return std::nullopt; // a million or more
    // Also true when there is no fraction at all, which the two tests below rely on.
    const bool fracaoZero = fracao.find_first_not_of('0') == std::string::npos;
    if (faixa.inteiro && !fracaoZero)
        return std::nullopt;
    // A zero whole part is not enough to refuse: "0,5" is above zero and passes, while "0,0" does
    // not.
    if (!faixa.zeroAceito && significativa == std::string::npos && fracaoZero)
        return std::nullopt;
    return s;
}

// dd/mm/aaaa or aaaa-mm-dd, with an optional " hh:mm[:ss]"; the ISO text, or nothing.
std::optional<std::string> dataIso(const std::string& s) {
    // The time fields start at zero, so a date without a time comes out as midnight.
    int d = 0, m = 0, a = 0, h = 0, mi = 0, se = 0;
    // Takes a non-blank character that follows a complete time; if one is found, the text is
    // refused.
    char resto[2] = {};
    // Three converted fields make a date, since the time is optional. An ISO text fails here
    // early: for "2024-03-12" the day reads "20", the next character is not '/', and the count
    // stays at 1. The second pattern then sets day, month and year afresh.
    const bool br =
        std::sscanf(s.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%1s", &d, &m, &a, &h, &mi, &se, resto) >= 3;
    const bool iso =
        !br && std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%1s", &a, &m, &d, &h, &mi, &se, resto) >= 3;
    // Checks the fields before they go into the chrono types, whose constructors take unsigned
    // values for month and day. The lower limit on the year also refuses two-digit years:
    // "12/03/24" gives the year 24.
    if ((!br && !iso) || resto[0] || m < 1 || m > 12 || a < 1900 || a > 9999 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || se < 0 || se > 59)
        return std::nullopt;
    // A negative day is turned into 0, which ok() refuses. ok() knows the length of each month and
    // the leap years: 29/02/2024 passes, 29/02/2023 does not.
    const std::chrono::year_month_day dia{std::chrono::year(a), std::chrono::month(unsigned(m)),
                                          std::chrono::day(unsigned(std::max(d, 0)))};
    if (!dia.ok())
        return std::nullopt;
    char out[64];
    // Pads each field to its full width: "5/3/2024 7:30" becomes "2024-03-05 07:30:00".
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", a, m, d, h, mi, se);
    return std::string(out);
}

// Returns the exit status for a failed command, so callers can report and leave in one statement.
// main ignores that value for a badly formed command line and returns 2 instead.
int falha(const std::string& mensagem) {
    std::fprintf(stderr, "vorna-coleta: %s\n", mensagem.c_str());
    return 1;
}

// Positional arguments and --name value options of a sub-command.
struct Argumentos {
    std::vector<std::string> posicionais;
    // Keyed by the name without its dashes. An option given twice keeps its last value.
    std::map<std::string, std::string> opcoes;
};

// Sorts the arguments from inicio on; options and positional arguments may be mixed in any order.
// It stops at the first bad option with the reason in erro, and out may then be partly filled. How
// many positional arguments there must be is left to each sub-command.
bool separa(int argc, char** argv, int inicio, const std::vector<std::string>& aceitas, Argumentos& out,
            std::string& erro) {
    for (int i = inicio; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            const std::string nome = a.substr(2);
            bool conhecida = false;
            for (const auto& o : aceitas)
                conhecida = conhecida || o == nome;
            // An option at the very end has no value to take. Names are checked against the list
            // of this sub-command, so one that another sub-command knows is still refused.
            if (!conhecida || i + 1 >= argc) {
                erro = conhecida ? "falta o valor de " + a : "opção desconhecida: " + a;
                return false;
            }
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with "--", and the loop then skips it.
            out.opcoes[nome] = argv[++i];
        } else {
            out.posicionais.push_back(a);
        }
    }
    return true;
}

// An option that was not given comes back as nullopt, which run sends as NULL, so the sub-commands
// can pass the result on directly.
std::optional<std::string> opcao(const Argumentos& a, const char* nome) {
    auto it = a.opcoes.find(nome);
    return it == a.opcoes.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// The continuation bytes of the UTF-8 sequence that starts at texto[i] (a byte from 0x80), or 0
// when it is not one: no overlong forms, surrogates or code points past U+10FFFF.
size_t continuacaoUtf8(const std::string& texto, size_t i) {
    const auto c = static_cast<unsigned char>(texto[i]);
    // The lead byte sets the length. 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could
    // start overlong forms only, and nothing from 0xF5 up is in use; they all give 0.
    const size_t n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    // The last continuation byte must lie inside the text, so a sequence cut off at the end is
    // refused before its bytes are read.
    bool ok = n > 0 && i + n < texto.size();
    for (size_t k = 1; ok && k <= n; ++k) {
        const auto d = static_cast<unsigned char>(texto[i + k]);
        ok = (d & 0xC0) == 0x80;
        // The first continuation byte has narrower limits after four lead bytes: below 0xA0 after
        // 0xE0 and below 0x90 after 0xF0 are overlong forms, above 0x9F after 0xED are surrogates,
        // and above 0x8F after 0xF4 lies past U+10FFFF.
        if (k == 1 && ok)
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d > 0x9F) && !(c == 0xF0 && d < 0x90) &&
                 !(c == 0xF4 && d > 0x8F);
    }
    return ok ? n : 0;
}

// The characters of a UTF-8 text, or nothing when it is not UTF-8 (the byte at fault in `erro`).
std::optional<size_t> caracteresUtf8(const std::string& texto, size_t& erro) {
    // Counts sequences, not bytes: "código" has 7 bytes and gives 6.
    size_t n = 0;
    for (size_t i = 0; i < texto.size(); ++i, ++n) {
        if (static_cast<unsigned char>(texto[i]) < 0x80)
            continue;
        const size_t k = continuacaoUtf8(texto, i);
        if (k == 0) {
            // Position counted from 1, as it is shown to the user.
            erro = i + 1;
            return std::nullopt;
        }
        // Steps over the continuation bytes; the loop's own ++i then passes the lead byte.
        i += k;
    }
    return n;
}

// A bar code's column holds 100 characters (the host routine says the same).
constexpr size_t MaxCodigo = 100;
// Shared by leitura and importa, so that both refuse an overlong code in the same words.
constexpr const char* CodigoLongo = "Código de barras com mais de 100 caracteres.";

// Checks all the input before the one call to the server. That call runs outside an explicit
// transaction, so it is stored or undone as a single statement.
int conta(PGconn* conn, const Argumentos& a) {
    if (a.posicionais.size() != 3)
        return falha("conta: informe INVENTARIO CONTAGEM CAIXA");
    for (const auto& p : a.posicionais)
        if (!inteiro(p))
            return falha("conta: número inválido: " + p);
    const auto endereco = opcao(a, "endereco");
    const auto pallet = opcao(a, "pallet");
    if ((endereco && !inteiro(*endereco)) || (pallet && !inteiro(*pallet)))
        return falha("conta: endereço e pallet são números");
    // These stay nullopt, and so reach the server as NULL, unless the option is given and valid.
    // The conditions below assign and test at once: an absent option skips the check, and a
    // present one must convert.
    std::optional<std::string> volume, peso, producao, validade;
    if (auto v = opcao(a, "volume"); v && !(volume = numero(*v, Volume)))
        return falha("conta: volume inválido: " + *v + " (" + Volume.texto + ")");
    if (auto v = opcao(a, "peso-pallet"); v && !(peso = numero(*v, Peso)))
        return falha("conta: peso do pallet inválido: " + *v + " (" + Peso.texto + ")");
    if (auto v = opcao(a, "producao"); v && !(producao = dataIso(*v)))
        return falha("conta: data de produção inválida: " + *v);
    if (auto v = opcao(a, "validade"); v && !(validade = dataIso(*v)))
        return falha("conta: data de validade inválida: " + *v);
    // These four describe a pallet. Without its number they are refused here and not silently
    // dropped.
    if (!pallet && (volume || peso || producao || validade))
        return falha("conta: volume, peso e datas do pallet pedem --pallet");

    // The order of the list is the order of $1 to $9. The two dates travel as the ISO text made by
    // dataIso, and the casts turn them into timestamps.
    Result r = run(
        conn,
        "SELECT vorna_pcp_pkg_coleta.conta_caixa($1, $2, $3, $4, $5, $6, $7, $8::timestamp, $9::timestamp)",
        {a.posicionais[0], a.posicionais[1], a.posicionais[2], endereco, pallet, volume, peso, producao,
         validade});
    if (!r.ok())
        return falha(r.error());
    std::printf("Caixa %s contada na contagem %s do inventário %s.\n", a.posicionais[2].c_str(),
                a.posicionais[1].c_str(), a.posicionais[0].c_str());
    return 0;
}

// Like conta, one statement without an explicit transaction. The bar code is free text and may be
// unknown, so just its encoding and its length are checked here.
int leitura(PGconn* conn, const Argumentos& a) {
    if (a.posicionais.size() != 3 || !inteiro(a.posicionais[0]) || !inteiro(a.posicionais[1]))
        return falha("leitura: informe INVENTARIO CONTAGEM CODIGO");
    std::optional<std::string> peso, quantidade;
    if (auto v = opcao(a, "peso"); v && !(peso = numero(*v, Peso)))
        return falha("leitura: peso inválido: " + *v + " (" + Peso.texto + ")");
    if (auto v = opcao(a, "quantidade"); v && !(quantidade = numero(*v, Quantidade)))
        return falha("leitura: quantidade inválida: " + *v + " (" + Quantidade.texto + ")");
    size_t byte = 0;
    // The limit is in characters, so the length in bytes would refuse codes with accented letters
    // too early. The same pass finds bytes that are not UTF-8, which is the encoding main sets for
    // the connection.
    const auto tamanho = caracteresUtf8(a.posicionais[2], byte);
    if (!tamanho)
        return falha("leitura: código de barras fora do UTF-8 (byte " + std::to_string(byte) + ")");
    if (*tamanho > MaxCodigo)
        return falha(std::string("leitura: ") + CodigoLongo);
    Result r = run(conn, "SELECT vorna_pcp_pkg_coleta.registra_leitura($1, $2, $3, $4, $5, $6, $7)",
                   {a.posicionais[0], a.posicionais[1], a.posicionais[2], peso, quantidade,
                    opcao(a, "usuario"), opcao(a, "maquina")});
    if (!r.ok())
        return falha(r.error());
    std::printf("Leitura %s registrada na contagem %s do inventário %s.\n", a.posicionais[2].c_str(),
                a.posicionais[1].c_str(), a.posicionais[0].c_str());
    return 0;
}

// Fields of one line of a reader's file: ';' separates, quoted fields may hold ';' and doubled
// quotes, blanks around a field go. Fails (erro) on an unclosed quote.
std::vector<std::string> campos(const std::string& linha, std::string& erro) {
    // Gives at least one field, even for an empty line, so callers may read the first without
    // checking. Both paths below must split and trim alike; the first is the shortcut for lines
    // without quotes.
    std::vector<std::string> out;
    const auto semEspacos = [](std::string_view f) {
        const auto b = f.find_first_not_of(' ');
        return b == std::string_view::npos ? std::string()
                                           : std::string(f.substr(b, f.find_last_not_of(' ') - b + 1));
    };
    // Most lines have no quotes: fields cut where the separators are.
    if (linha.find('"') == std::string::npos) {
        // A view lets the fields be cut without copying the line. A separator at the end opens one
        // more, empty field: "a;;b;" gives "a", "", "b" and "".
        const std::string_view v(linha);
        for (size_t inicio = 0;;) {
            const size_t fim = v.find(';', inicio);
            out.push_back(semEspacos(v.substr(inicio, fim == std::string_view::npos ? fim : fim - inicio)));
            if (fim == std::string_view::npos)
                return out;
            inicio = fim + 1;
        }
    }
    // The field being filled is the last one in out, so one must exist before the first character
    // is read.
    out.emplace_back();
    bool aspas = false;
    for (size_t i = 0; i < linha.size(); ++i) {
        const char c = linha[i];
        if (aspas) {
            // Two quotes inside a quoted field stand for one, and the second is skipped so that it
            // does not close the field. The line "a;""b""";2 gives the fields a;"b" and 2.
            if (c == '"' && i + 1 < linha.size() && linha[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                aspas = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            aspas = true;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    if (aspas)
        erro = "aspas não fechadas";
    // Trimming comes last and does not know about quotes, so blanks at the ends of a quoted field
    // go as well.
    for (auto& f : out)
        f = semEspacos(f);
    return out;
}

// Why a line cannot be read as text of a reader's file, or nothing: a NUL or another control
// character (a tab included: fields are separated by ';'), bytes that are not UTF-8, a ',' that
// separates fields outside quotes on a line without ';'.
std::optional<std::string> linhaIlegivel(const std::string& linha) {
    // Tracks quotes by flipping a flag. A doubled quote inside a field flips it twice and so
    // leaves it as it was.
    bool aspas = false, pontoVirgula = false, virgula = false;
    for (size_t i = 0; i < linha.size(); ++i) {
        const auto c = static_cast<unsigned char>(linha[i]);
        // NUL and tab are tested before the general control-character check, which would also
        // catch them, so that each gets its own message. The columns reported count bytes from 1,
        // not characters.
        if (c == 0)
            return "caractere nulo (NUL) na coluna " + std::to_string(i + 1);
        if (c == '\t')
            return "tabulação na coluna " + std::to_string(i + 1) + ": os campos são separados por ';'";
        if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return std::string("caractere de controle ") + hex + " na coluna " + std::to_string(i + 1);
        }
        if (c >= 0x80) {
            const size_t n = continuacaoUtf8(linha, i);
            if (n == 0)
                return "texto fora do UTF-8 na coluna " + std::to_string(i + 1);
            i += n;
            continue;
        }
        if (c == '"')
            aspas = !aspas;
        else if (!aspas && c == ';')
            pontoVirgula = true;
        else if (!aspas && c == ',')
            virgula = true;
    }
    // Commas are also decimal separators, so they mean a wrong separator just where no ';' stands
    // outside quotes: "789;1,5;2" passes, "789,1,2" is refused.
    if (virgula && !pontoVirgula)
        return std::string("campos separados por ',': o separador é ';' (codigo;peso;quantidade[;data])");
    return std::nullopt;
}

// Works byte by byte. The program sets no locale, so in the default one tolower changes ASCII
// letters and leaves the bytes of accented letters alone.
std::string minusculo(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first line names the columns when its first field is "codigo" (or "código", "codbar") and
// no other field is a number.
bool cabecalho(const std::vector<std::string>& f) {
    const std::string primeiro = minusculo(f[0]);
    // minusculo does not lower the accented letter, so both forms are listed: C3 B3 is the small
    // one and C3 93 the capital. The literals are split because the following "d" would otherwise
    // be read as part of the hexadecimal escape.
    if (primeiro != "codigo" &&
        primeiro != "c\xc3\xb3"
                    "digo" &&
        primeiro != "c\xc3\x93"
                    "digo" &&
        primeiro != "codbar")
        return false;
    // A number in a later field makes the line a reading whose code happens to be such a word.
    // Empty fields do not count against a header, so "codigo" alone or "codigo;;" is one.
    for (size_t i = 1; i < f.size(); ++i)
        if (numero(f[i], Peso))
            return false;
    return true;
}

// The start of a UTF-8 text, at most `bytes` long and cut between characters ("..." when cut).
std::string inicio(const std::string& texto, size_t bytes) {
    if (texto.size() <= bytes)
        return texto;
    // texto[bytes] is the first byte to be left out. While it is a continuation byte the cut would
    // split a character, so the cut moves back: "código" cut at 2 bytes becomes "c...".
    while (bytes > 0 && (static_cast<unsigned char>(texto[bytes]) & 0xC0) == 0x80)
        --bytes;
    return texto.substr(0, bytes) + "...";
}

// A first line that is not a known header but reads like one: no field is a number and the
// fields after the first are words (EAN;PESO;QTD).
bool cabecalhoDesconhecido(const std::vector<std::string>& f) {
    // A single field could be a bar code on its own, so it is not taken for a header.
    if (f.size() < 2)
        return false;
    for (size_t i = 1; i < f.size(); ++i) {
        // An empty field or any digit speaks for a reading, so "789;;" and a line with a date go
        // on to the normal checks. A first line such as "789;abc" is reported as an unknown
        // header, not as an invalid weight.
        if (f[i].empty() || numero(f[i], Peso))
            return false;
        for (char c : f[i])
            if (std::isdigit(static_cast<unsigned char>(c)))
                return false;
    }
    return true;
}

// The box a label names ('2' and 12 digits), as a number; nullopt for any other code.
std::optional<std::uint64_t> etiquetaDeCaixa(const std::string& codigo) {
    // The leading '2' is left out of the number: "2000000012345" gives 12345. Twelve digits fit
    // easily, so stoull cannot fail here.
    if (codigo.size() != 13 || codigo[0] != '2' || !inteiro(codigo.substr(1)))
        return std::nullopt;
    return std::stoull(codigo.substr(1));
}

// A field as COPY's text format takes it.
void copiaCampo(std::string& out, const std::optional<std::string>& v) {
    if (!v) {
        out += "\\N";
        return;
    }
    for (char c : *v) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
}

// Progress of an import on a terminal: one line on standard error, written again at most ten times
// a second, and a closing line with the counts. Nothing at all when standard error is not a
// terminal (a pipe, a file, a log).
class Progresso {
public:
    // Decided once, at construction. When inactive, the drawing methods return at once, so callers
    // need no check of their own.
    Progresso()
        : ativo_(isatty(STDERR_FILENO) == 1) {}
    bool ativo() const { return ativo_; }

    // A step with a known size: its share done as a bar.
    void etapa(const char* nome, std::uintmax_t feito, std::uintmax_t total, int lidas, int conferidas) {
        // A finished step is drawn even if the last drawing was a moment ago, so the bar is not
        // left short of 100%.
        if (!ativo_ || !vez(feito >= total))
            return;
        constexpr int largura = 30;
        // An empty total counts as done, which avoids dividing by zero. The cap matters because
        // importa adds a line break to each line it counts, and a last line without one takes the
        // sum a byte past the file's size.
        const double parte = total == 0 ? 1.0 : std::min(1.0, double(feito) / double(total));
        const int cheios = int(parte * largura);
        // The carriage return and the erase sequence clear the old text first, so a shorter line
        // leaves no remains of a longer one. At half done, 15 of the 30 places are '#'.
        std::fprintf(stderr, "\r\x1b[K%s: %d linha(s) lida(s), %d conferida(s) [%s%s] %3d%%", nome, lidas,
                     conferidas, std::string(size_t(cheios), '#').c_str(),
                     std::string(size_t(largura - cheios), '.').c_str(), int(parte * 100));
        std::fflush(stderr);
    }
    // A step whose end cannot be measured.
    void aviso(const std::string& texto) {
        // Not limited in rate here: the pace comes from run, which calls back about every half
        // second.
        if (!ativo_)
            return;
        std::fprintf(stderr, "\r\x1b[K%s", texto.c_str());
        std::fflush(stderr);
    }
    // The closing line (or none: the line is cleared).
    void encerra(const std::string& texto = {}) {
        // Works once: ativo_ is then false, and later calls, the destructor's included, do
        // nothing. Error paths call it before falha so that the message starts on a clean line.
        if (!ativo_)
            return;
        std::fprintf(stderr, "\r\x1b[K%s%s", texto.c_str(), texto.empty() ? "" : "\n");
        std::fflush(stderr);
        ativo_ = false;
    }
    ~Progresso() { encerra(); }

private:
    // Says whether to draw now, and notes the time when it does. The first call is let through by
    // primeira_. The steady clock keeps the interval right when the system time is changed.
    bool vez(bool ultima) {
        const auto agora = std::chrono::steady_clock::now();
        if (!ultima && primeira_ == false && agora - ultima_ < std::chrono::milliseconds(100))
            return false;
        primeira_ = false;
        ultima_ = agora;
        return true;
    }
    bool ativo_;
    bool primeira_ = true;
    std::chrono::steady_clock::time_point ultima_{};
};

// Works in three stages: the file is checked and turned into COPY rows in memory, the rows go to
// the staging table, and a server routine stores the readings. The last two share one transaction,
// so a failure in either leaves nothing behind.
int importa(PGconn* conn, const Argumentos& a) {
    if (a.posicionais.size() != 3 || !inteiro(a.posicionais[0]) || !inteiro(a.posicionais[1]))
        return falha("importa: informe INVENTARIO CONTAGEM ARQUIVO.csv");
    const std::string& caminho = a.posicionais[2];
    std::error_code ec;
    // The overload with an error code does not throw. A path that cannot be examined gets neither
    // of the first two types and ends at the last of the three refusals.
    const auto tipo = std::filesystem::status(caminho, ec).type();
    if (tipo == std::filesystem::file_type::not_found)
        return falha("importa: arquivo não encontrado: " + caminho);
    if (tipo == std::filesystem::file_type::directory)
        return falha("importa: " + caminho + " é um diretório, não um arquivo");
    if (tipo != std::filesystem::file_type::regular)
        return falha("importa: " + caminho + " não é um arquivo comum");
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo)
        return falha("importa: não foi possível abrir " + caminho);
    const std::uintmax_t tamanho = std::filesystem::file_size(caminho, ec);
    Progresso progresso;

    // The whole file is read and checked before anything goes to the server: rows for COPY.
    auto recusa = [&progresso](int numeroLinha, const std::string& motivo) {
        progresso.encerra();
        return falha("linha " + std::to_string(numeroLinha) + ": " + motivo +
                     " (nenhuma leitura do arquivo foi gravada)");
    };
    std::string copia, linha;
    // numeroLinha counts the lines of the file, blank ones and the header included, so that
    // messages match what an editor shows. linhas counts the readings kept for sending.
    int numeroLinha = 0, linhas = 0;
    // The line that first read each box label: a later line names it, so that the server finds
    // the double scans it leaves out without searching the whole file.
    std::unordered_map<std::uint64_t, int> primeiraLeitura;
    // Rows come out longer than their lines, with a line number, tabs and \N for missing values.
    // Room for a quarter more than the file avoids most regrowth; it is an estimate, not a limit.
    copia.reserve(size_t(tamanho) + size_t(tamanho) / 4);
    std::uintmax_t lido = 0;
    bool primeira = true;
    while (std::getline(arquivo, linha)) {
        ++numeroLinha;
        // The added 1 is the line break that getline drops.
        lido += linha.size() + 1;
        progresso.etapa("lendo", lido, tamanho, numeroLinha, linhas);
        // The byte order mark is valid UTF-8 and would pass the checks, but it would stay at the
        // front of the first field and keep "codigo" from being recognised as a header.
        if (numeroLinha == 1 && linha.rfind("\xEF\xBB\xBF", 0) == 0)
            linha.erase(0, 3);
        if (!linha.empty() && linha.back() == '\r')
            linha.pop_back();
        if (auto motivo = linhaIlegivel(linha))
            return recusa(numeroLinha, *motivo);
        // A blank line is skipped without using up primeira, so the header may follow blank lines.
        if (linha.find_first_not_of(' ') == std::string::npos)
            continue;
        std::string erro;
        const auto f = campos(linha, erro);
        if (!erro.empty())
            return recusa(numeroLinha, erro);
        if (primeira) {
            primeira = false;
            if (cabecalho(f))
                continue;
            if (cabecalhoDesconhecido(f))
                return recusa(numeroLinha, "a linha parece um cabeçalho desconhecido (" + inicio(linha, 60) +
                                               "); cabeçalhos conhecidos: codigo;peso;quantidade[;data] "
                                               "(a primeira coluna pode ser codigo, código ou codbar)");
        }
        // A ';' after the date opens a fifth, empty field, and the line is refused for it.
        if (f.size() > 4)
            return recusa(numeroLinha, "mais de 4 campos");
        if (f[0].empty())
            return recusa(numeroLinha, "código de barras não informado");
        // linhaIlegivel has already refused text that is not UTF-8, so the fallback value is not
        // expected to be used.
        if (size_t byte = 0; caracteresUtf8(f[0], byte).value_or(0) > MaxCodigo)
            return recusa(numeroLinha, CodigoLongo);
        std::optional<std::string> peso, quantidade, quando;
        // A field that is missing or empty stays nullopt and is sent as NULL; one with content
        // must be valid. The next two checks follow the same rule.
        if (f.size() > 1 && !f[1].empty() && !(peso = numero(f[1], Peso)))
            return recusa(numeroLinha, "peso inválido: " + f[1] + " (" + Peso.texto + ")");
        if (f.size() > 2 && !f[2].empty() && !(quantidade = numero(f[2], Quantidade)))
            return recusa(numeroLinha, "quantidade inválida: " + f[2] + " (" + Quantidade.texto + ")");
        if (f.size() > 3 && !f[3].empty() && !(quando = dataIso(f[3])))
            return recusa(numeroLinha, "data inválida: " + f[3]);
        std::optional<std::string> repeteLinha;
        if (const auto caixa = etiquetaDeCaixa(f[0])) {
            const auto [lida, nova] = primeiraLeitura.try_emplace(*caixa, numeroLinha);
            if (!nova)
                repeteLinha = std::to_string(lida->second);
        }
        copia += std::to_string(numeroLinha);
        // With the line number written before it, this order must match the column list of the
        // COPY statement below.
        for (const auto& v : {std::optional<std::string>(f[0]), peso, quantidade, quando, repeteLinha}) {
            copia += '\t';
            copiaCampo(copia, v);
        }
        copia += '\n';
        ++linhas;
    }
    progresso.etapa("lendo", tamanho, tamanho, numeroLinha, linhas);
    // getline ends the loop in the same way at the end of the file and on a read error. Without
    // this test, the part read so far would be imported as if it were the whole file.
    if (arquivo.bad())
        return falha("importa: erro ao ler " + caminho);
    if (linhas == 0)
        return falha("importa: nenhuma leitura em " + caminho);

    // One transaction: the rows into the staging table by COPY, then one set-based insert.
    Result inicio(PQexec(conn, "BEGIN"));
    if (!inicio.ok())
        return falha(inicio.error());
    // The way out for failures between BEGIN and COMMIT. The message is already a string of its
    // own when ROLLBACK runs, so that command cannot overwrite the error text held by the
    // connection.
    auto desiste = [&](const std::string& mensagem) {
        progresso.encerra();
        Result fim(PQexec(conn, "ROLLBACK"));
        return falha(mensagem + " (nenhuma leitura do arquivo foi gravada)");
    };
    // Has to come before the COPY, which needs pg_temp.leitura_importada to exist in this session.
    if (Result r(PQexec(conn, "SELECT vorna_pcp_pkg_coleta.inicia_importacao()")); !r.ok())
        return desiste(r.error());
    {
        Result r(PQexec(
            conn, "COPY pg_temp.leitura_importada (linha, codbar, peso, quantidade, data_leitura, primeira) "
                  "FROM STDIN"));
        // The server is now waiting for rows. Any other status means that COPY was refused.
        if (PQresultStatus(r.res) != PGRES_COPY_IN)
            return desiste(r.error());
    }
    constexpr size_t Bloco = 1 << 16;
    // Blocks need not end at a row's end, as the server joins the stream again. 150000 bytes go as
    // 65536, 65536 and 18928.
    for (size_t i = 0; i < copia.size(); i += Bloco) {
        if (PQputCopyData(conn, copia.data() + i, int(std::min(Bloco, copia.size() - i))) != 1)
            return desiste(PQerrorMessage(conn));
        progresso.etapa("enviando", i + std::min(Bloco, copia.size() - i), copia.size(), numeroLinha, linhas);
    }
    // Ends the data without an error. This shows just that the end was sent; whether the server
    // took the rows comes with the next result.
    if (PQputCopyEnd(conn, nullptr) != 1)
        return desiste(PQerrorMessage(conn));
    if (Result r(PQgetResult(conn)); !r.ok())
        return desiste(r.error());
    // The connection takes no further command until null has been returned.
    while (PGresult* resto = PQgetResult(conn))
        PQclear(resto);
    // Row counts for the import's plans; the staging table is this session's own.
    if (Result r(PQexec(conn, "ANALYZE pg_temp.leitura_importada")); !r.ok())
        return desiste(r.error());
    // The server checks and writes every reading in one statement: its time so far, meanwhile.
    const auto inicioGravacao = std::chrono::steady_clock::now();
    // The callback uses local variables by reference, which is fine because run calls it before
    // returning and does not keep it.
    Result r = run(conn, "SELECT vorna_pcp_pkg_coleta.importa_leituras($1, $2, $3, $4)",
                   {a.posicionais[0], a.posicionais[1], opcao(a, "usuario"), opcao(a, "maquina")}, [&] {
                       const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::steady_clock::now() - inicioGravacao)
                                                 .count();
                       progresso.aviso("conferindo e gravando " + std::to_string(linhas) + " leitura(s)... " +
                                       std::to_string(segundos) + " s");
                   });
    if (!r.ok())
        return desiste(r.error());
    const std::string gravadas = PQgetvalue(r.res, 0, 0);
    // The box labels read again (not stored), and the count the closing acts on.
    Result extra = run(conn,
                       "SELECT (SELECT count(*) FROM pg_temp.leitura_importada WHERE repetida),\n"
                       "       (SELECT string_agg(x.linha::text, ', ' ORDER BY x.linha)\n"
                       "          FROM (SELECT linha FROM pg_temp.leitura_importada WHERE repetida\n"
                       "                 ORDER BY linha LIMIT 10) x),\n"
                       "       vorna_pcp_pkg_inventario.ultima_contagem_liberada($1)",
                       {a.posicionais[0]});
    if (!extra.ok())
        return desiste(extra.error());
    const long repetidas = std::atol(PQgetvalue(extra.res, 0, 0));
    const std::string primeiras = PQgetvalue(extra.res, 0, 1);
    const std::string ultima = PQgetvalue(extra.res, 0, 2);
    Result fim(PQexec(conn, "COMMIT"));
    // COMMIT has ended the transaction even when it fails, so desiste and its ROLLBACK are not
    // used. The message also leaves out the claim that nothing was stored: after a lost connection
    // the client cannot know.
    if (!fim.ok()) {
        progresso.encerra();
        return falha(fim.error());
    }
    // The closing line goes to standard error, and to a terminal only; the result below goes to
    // standard output, where a script can read it.
    progresso.encerra(std::to_string(numeroLinha) + " linha(s) lida(s), " + std::to_string(linhas) +
                      " conferida(s), " + gravadas + " leitura(s) gravada(s).");
    std::string resultado = gravadas + " leitura(s) registrada(s) na contagem " + a.posicionais[1] +
                            " do inventário " + a.posicionais[0];
    // With 12 repeated readings, the text names the first ten lines and ends the list with ",
    // ...".
    if (repetidas > 0)
        resultado += "; " + std::to_string(repetidas) +
                     " leitura(s) repetida(s) de caixa deixada(s) de fora (linha" +
                     (repetidas > 1 ? "s " : " ") + primeiras + (repetidas > 10 ? ", ..." : "") + ")";
    // Compared as numbers, since as text "9" would come after "10". It is a warning only: the
    // readings are already committed.
    if (!ultima.empty() && std::atol(ultima.c_str()) > std::atol(a.posicionais[1].c_str()))
        resultado += "; atenção: a contagem " + a.posicionais[1] +
                     " não é a última liberada, o fechamento usa a contagem " + ultima;
    std::printf("%s.\n", resultado.c_str());
    return 0;
}

int saldo(PGconn* conn, const Argumentos& a) {
    // The product code is text and may hold letters, so it is sent as given; the warehouse must be
    // a number for the cast to integer in the query.
    if (a.posicionais.size() != 2 || !inteiro(a.posicionais[0]))
        return falha("saldo: informe ALMOXARIFADO PRODUTO");
    Result r =
        run(conn,
            "SELECT p.codigo_produto, p.descricao, p.codigo_unidade_medida, al.nome, s.quantidade, s.peso\n"
            "  FROM vorna_ven.produto p\n"
            "  JOIN vorna_mat.almoxarifado al ON al.codigo_almoxarifado = $1::integer\n"
            " CROSS JOIN LATERAL vorna_pcp_pkg_inventario.saldo_estoque(al.codigo_almoxarifado,\n"
            "                                                         p.sequencial_produto) s\n"
            " WHERE p.codigo_produto = $2",
            {a.posicionais[0], a.posicionais[1]});
    if (!r.ok())
        return falha(r.error());
    // The joins return no row if either the warehouse or the product is missing, and the result
    // does not show which, so the message names both.
    if (PQntuples(r.res) == 0)
        return falha("saldo: almoxarifado " + a.posicionais[0] + " ou produto " + a.posicionais[1] +
                     " não cadastrado");
    std::printf("Almoxarifado %s - %s\nProduto %s - %s (%s)\nQuantidade: %s\nPeso: %s\n",
                a.posicionais[0].c_str(), PQgetvalue(r.res, 0, 3), PQgetvalue(r.res, 0, 0),
                PQgetvalue(r.res, 0, 1), PQgetvalue(r.res, 0, 2), PQgetvalue(r.res, 0, 4),
                PQgetvalue(r.res, 0, 5));
    return 0;
}

} // namespace

// Exit status 0 means done, 1 that the connection or the command failed, and 2 that the command
// line could not be used.
int main(int argc, char** argv) {
    std::string conninfo;
    if (const char* env = std::getenv("VORNA_DB"))
        conninfo = env;
    int i = 1;
    // --db and --help are recognised only before the sub-command; the first other argument ends
    // the loop. The value of --db replaces the one from the environment. A --db with nothing after
    // it also ends the loop, is taken for an unknown sub-command and brings up the usage text.
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc)
            conninfo = argv[++i];
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else
            break;
    }
    if (i >= argc) {
        usage();
        return 2;
    }
    const std::string comando = argv[i];
    std::vector<std::string> aceitas;
    // Each branch below sets the routine and the options it accepts, so both must be extended
    // together for a new sub-command.
    int (*executa)(PGconn*, const Argumentos&) = nullptr;
    if (comando == "conta") {
        aceitas = {"endereco", "pallet", "volume", "peso-pallet", "producao", "validade"};
        executa = conta;
    } else if (comando == "leitura") {
        aceitas = {"peso", "quantidade", "usuario", "maquina"};
        executa = leitura;
    } else if (comando == "importa") {
        aceitas = {"usuario", "maquina"};
        executa = importa;
    } else if (comando == "saldo") {
        // aceitas stays empty, so any option given to saldo is refused.
        executa = saldo;
    } else {
        usage();
        return 2;
    }
    Argumentos argumentos;
    std::string erro;
    // Done before connecting, so a mistyped option is reported even when the database cannot be
    // reached.
    if (!separa(argc, argv, i + 1, aceitas, argumentos, erro)) {
        falha(comando + ": " + erro);
        return 2;
    }

    Connection c;
    c.conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(c.conn) != CONNECTION_OK)
        return falha(std::string("não foi possível conectar ao banco: ") + PQerrorMessage(c.conn));
    // The bar codes and file lines are checked as UTF-8 and sent without conversion, so the server
    // must read them as such whatever the environment's default encoding is.
    PQsetClientEncoding(c.conn, "UTF8");
    // The routine's results are local to it and released by the time it returns; the connection is
    // closed after that, when main ends.
    return executa(c.conn, argumentos);
}
