// vorna-coleta: what the plant's handheld readers do while an inventory is counted, from the
// command line. Every sub-command calls a host routine; a refused input writes nothing.
#include <libpq-fe.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

void usage() {
    std::puts(
        "usage: vorna-coleta [--db CONNINFO] SUBCOMANDO ...\n"
        "  conta INVENTARIO CONTAGEM CAIXA [--endereco ID] [--pallet ID [--volume N] [--peso-pallet KG]\n"
        "        [--producao DATA] [--validade DATA]]\n"
        "      conta a caixa (etiqueta) na contagem do inventário, no endereço informado ou no seu\n"
        "  leitura INVENTARIO CONTAGEM CODIGO [--peso KG] [--quantidade N] [--usuario U] [--maquina M]\n"
        "      registra a leitura de um código de barras (etiqueta, EAN ou código desconhecido)\n"
        "  importa INVENTARIO CONTAGEM ARQUIVO.csv [--usuario U] [--maquina M]\n"
        "      registra as leituras de um arquivo do coletor: codigo;peso;quantidade[;data hora]\n"
        "      (cabeçalho opcional; separador ';' ou ','); nada é gravado se uma linha for recusada\n"
        "  saldo ALMOXARIFADO PRODUTO\n"
        "      saldo de estoque do produto (código) no almoxarifado\n"
        "  --db   string de conexão libpq ou serviço (padrão: $VORNA_DB, senão os padrões da libpq)\n"
        "  DATA   dd/mm/aaaa ou aaaa-mm-dd");
}

struct Connection {
    PGconn* conn = nullptr;
    ~Connection() {
        if (conn)
            PQfinish(conn);
    }
};

struct Result {
    PGresult* res = nullptr;
    explicit Result(PGresult* r)
        : res(r) {}
    ~Result() { PQclear(res); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool ok() const {
        const auto s = PQresultStatus(res);
        return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK;
    }
    std::string error() const {
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        return primary ? primary : PQresultErrorMessage(res);
    }
};

// One statement with text parameters (std::nullopt is NULL).
Result run(PGconn* conn, const char* sql, const std::vector<std::optional<std::string>>& params) {
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    return Result(PQexecParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

bool inteiro(const std::string& s) {
    if (s.empty() || s.size() > 18)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A decimal number with '.' or ',' as separator; the text the server gets, or nothing.
std::optional<std::string> numero(std::string s) {
    for (char& c : s)
        if (c == ',')
            c = '.';
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    if (!end || *end != '\0')
        return std::nullopt;
    return s;
}

// dd/mm/aaaa or aaaa-mm-dd, with an optional " hh:mm[:ss]"; the ISO text, or nothing.
std::optional<std::string> dataIso(const std::string& s) {
    int d = 0, m = 0, a = 0, h = 0, mi = 0, se = 0;
    char resto[2] = {};
    const bool br =
        std::sscanf(s.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%1s", &d, &m, &a, &h, &mi, &se, resto) >= 3;
    const bool iso =
        !br && std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%1s", &a, &m, &d, &h, &mi, &se, resto) >= 3;
    if ((!br && !iso) || resto[0] || m < 1 || m > 12 || d < 1 || d > 31 || a < 1900 || h > 23 || mi > 59 ||
        se > 59)
        return std::nullopt;
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", a, m, d, h, mi, se);
    return std::string(out);
}

int falha(const std::string& mensagem) {
    std::fprintf(stderr, "vorna-coleta: %s\n", mensagem.c_str());
    return 1;
}

// Positional arguments and --name value options of a sub-command.
struct Argumentos {
    std::vector<std::string> posicionais;
    std::map<std::string, std::string> opcoes;
};

bool separa(int argc, char** argv, int inicio, const std::vector<std::string>& aceitas, Argumentos& out,
            std::string& erro) {
    for (int i = inicio; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            const std::string nome = a.substr(2);
            bool conhecida = false;
            for (const auto& o : aceitas)
                conhecida = conhecida || o == nome;
            if (!conhecida || i + 1 >= argc) {
                erro = conhecida ? "falta o valor de " + a : "opção desconhecida: " + a;
                return false;
            }
            out.opcoes[nome] = argv[++i];
        } else {
            out.posicionais.push_back(a);
        }
    }
    return true;
}

std::optional<std::string> opcao(const Argumentos& a, const char* nome) {
    auto it = a.opcoes.find(nome);
    return it == a.opcoes.end() ? std::nullopt : std::optional<std::string>(it->second);
}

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
    std::optional<std::string> volume, peso, producao, validade;
    if (auto v = opcao(a, "volume"); v && !(volume = numero(*v)))
        return falha("conta: volume inválido: " + *v);
    if (auto v = opcao(a, "peso-pallet"); v && !(peso = numero(*v)))
        return falha("conta: peso do pallet inválido: " + *v);
    if (auto v = opcao(a, "producao"); v && !(producao = dataIso(*v)))
        return falha("conta: data de produção inválida: " + *v);
    if (auto v = opcao(a, "validade"); v && !(validade = dataIso(*v)))
        return falha("conta: data de validade inválida: " + *v);
    if (!pallet && (volume || peso || producao || validade))
        return falha("conta: volume, peso e datas do pallet pedem --pallet");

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

int leitura(PGconn* conn, const Argumentos& a) {
    if (a.posicionais.size() != 3 || !inteiro(a.posicionais[0]) || !inteiro(a.posicionais[1]))
        return falha("leitura: informe INVENTARIO CONTAGEM CODIGO");
    std::optional<std::string> peso, quantidade;
    if (auto v = opcao(a, "peso"); v && !(peso = numero(*v)))
        return falha("leitura: peso inválido: " + *v);
    if (auto v = opcao(a, "quantidade"); v && !(quantidade = numero(*v)))
        return falha("leitura: quantidade inválida: " + *v);
    Result r = run(conn, "SELECT vorna_pcp_pkg_coleta.registra_leitura($1, $2, $3, $4, $5, $6, $7)",
                   {a.posicionais[0], a.posicionais[1], a.posicionais[2], peso, quantidade,
                    opcao(a, "usuario"), opcao(a, "maquina")});
    if (!r.ok())
        return falha(r.error());
    std::printf("Leitura %s registrada na contagem %s do inventário %s.\n", a.posicionais[2].c_str(),
                a.posicionais[1].c_str(), a.posicionais[0].c_str());
    return 0;
}

// Fields of one CSV line; quoted fields may hold the separator and doubled quotes.
std::vector<std::string> campos(const std::string& linha, char sep) {
    std::vector<std::string> out(1);
    bool aspas = false;
    for (size_t i = 0; i < linha.size(); ++i) {
        const char c = linha[i];
        if (aspas) {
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
        } else if (c == sep) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    for (auto& f : out) {
        const auto b = f.find_first_not_of(" \t");
        const auto e = f.find_last_not_of(" \t\r");
        f = b == std::string::npos ? std::string() : f.substr(b, e - b + 1);
    }
    return out;
}

// ';' when the line has one outside quotes (decimal commas), else ','.
char separador(const std::string& linha) {
    bool aspas = false;
    for (char c : linha) {
        if (c == '"')
            aspas = !aspas;
        else if (c == ';' && !aspas)
            return ';';
    }
    return ',';
}

std::string minusculo(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int importa(PGconn* conn, const Argumentos& a) {
    if (a.posicionais.size() != 3 || !inteiro(a.posicionais[0]) || !inteiro(a.posicionais[1]))
        return falha("importa: informe INVENTARIO CONTAGEM ARQUIVO.csv");
    std::ifstream arquivo(a.posicionais[2]);
    if (!arquivo)
        return falha("importa: não foi possível abrir " + a.posicionais[2]);

    Result inicio(PQexec(conn, "BEGIN"));
    if (!inicio.ok())
        return falha(inicio.error());
    auto desiste = [&](const std::string& mensagem) {
        Result fim(PQexec(conn, "ROLLBACK"));
        return falha(mensagem + " (nenhuma leitura do arquivo foi gravada)");
    };

    std::string linha;
    int numeroLinha = 0, gravadas = 0;
    while (std::getline(arquivo, linha)) {
        ++numeroLinha;
        if (numeroLinha == 1 && linha.rfind("\xEF\xBB\xBF", 0) == 0)
            linha.erase(0, 3);
        if (linha.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const char sep = separador(linha);
        const auto f = campos(linha, sep);
        const std::string onde = "linha " + std::to_string(numeroLinha) + ": ";
        if (gravadas == 0 && numeroLinha == 1 && minusculo(f[0]).find("cod") != std::string::npos)
            continue; // header
        if (f.size() > 4)
            return desiste(onde + "mais de 4 campos");
        std::optional<std::string> peso, quantidade, quando;
        if (f.size() > 1 && !f[1].empty() && !(peso = numero(f[1])))
            return desiste(onde + "peso inválido: " + f[1]);
        if (f.size() > 2 && !f[2].empty() && !(quantidade = numero(f[2])))
            return desiste(onde + "quantidade inválida: " + f[2]);
        if (f.size() > 3 && !f[3].empty() && !(quando = dataIso(f[3])))
            return desiste(onde + "data inválida: " + f[3]);
        Result r = run(
            conn, "SELECT vorna_pcp_pkg_coleta.registra_leitura($1, $2, $3, $4, $5, $6, $7, $8::timestamp)",
            {a.posicionais[0], a.posicionais[1], f[0], peso, quantidade, opcao(a, "usuario"),
             opcao(a, "maquina"), quando});
        if (!r.ok())
            return desiste(onde + r.error());
        ++gravadas;
    }
    Result fim(PQexec(conn, "COMMIT"));
    if (!fim.ok())
        return falha(fim.error());
    std::printf("%d leitura(s) registrada(s) na contagem %s do inventário %s.\n", gravadas,
                a.posicionais[1].c_str(), a.posicionais[0].c_str());
    return 0;
}

int saldo(PGconn* conn, const Argumentos& a) {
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

int main(int argc, char** argv) {
    std::string conninfo;
    if (const char* env = std::getenv("VORNA_DB"))
        conninfo = env;
    int i = 1;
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
        executa = saldo;
    } else {
        usage();
        return 2;
    }
    Argumentos argumentos;
    std::string erro;
    if (!separa(argc, argv, i + 1, aceitas, argumentos, erro)) {
        falha(comando + ": " + erro);
        return 2;
    }

    Connection c;
    c.conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(c.conn) != CONNECTION_OK)
        return falha(std::string("não foi possível conectar ao banco: ") + PQerrorMessage(c.conn));
    PQsetClientEncoding(c.conn, "UTF8");
    return executa(c.conn, argumentos);
}
