/*
 * Looks up statement parameters by name without regard to case and carries their values over when
 * the statement's names change.
 */
#include "platform/db/Params.h"

#include "platform/db/Error.h"

namespace db {

// Builds the new list aside because find() still needs the old one. Pointers and references to
// earlier Param objects end when it is replaced.
void ParamList::rebuild(const QStringList& names) {
    std::vector<Param> next;
    next.reserve(size_t(names.size()));
    for (const auto& name : names) {
        Param p(name);
        if (const Param* old = find(name))
            p.setValue(old->value());
        next.push_back(std::move(p));
    }
    params_ = std::move(next);
}

Param* ParamList::find(const QString& name) {
    for (auto& p : params_)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param* ParamList::find(const QString& name) const {
    return const_cast<ParamList*>(this)->find(name);
}

Param& ParamList::byName(const QString& name) {
    if (Param* p = find(name))
        return *p;
    throw UsageError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name));
}

void ParamList::clearValues() {
    for (auto& p : params_)
        p.clear();
}

} // namespace db
