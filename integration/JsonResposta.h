#pragma once

#include "integration/JsonDataset.h"

#include <QString>

#include <string>

namespace integration {

// Nesting a reply may have: the replies of the APIs are a few levels deep.
constexpr int ProfundidadeMaxima = 64;

// A reply read as JSON. `problema` says why it is out of pattern (empty when it is not): not JSON,
// nested deeper than the limit, a member repeated in one object, or a NUL byte.
struct RespostaJson {
    Json valor;
    QString problema;
    bool valida() const { return problema.isEmpty(); }
};

// Reads a reply in two passes: a check without recursion (depth, repeated members, NUL), then the
// document itself, only when the check passed.
RespostaJson leRespostaJson(const std::string& texto, int profundidadeMaxima = ProfundidadeMaxima);

} // namespace integration
