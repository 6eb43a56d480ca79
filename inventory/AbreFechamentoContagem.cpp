#include "inventory/AbreFechamento.h"

#include "inventory/Catalogo.h"
#include "platform/ui/Dialogs.h"

// Until the count closing screen is part of the library.
void P_AbreFechamentoContagemInventario(TF_InventarioDetalhe&, UsoFechamentoContagem) {
    ui::messageDialog(QStringLiteral("O fechamento da contagem ainda não está disponível nesta versão."),
                      catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
}
