#include "inventory/AbreFechamento.h"

#include "inventory/Catalogo.h"
#include "platform/ui/Dialogs.h"

// Until the product closing screen is part of the library.
void P_AbreFechamentoInventarioProduto(TF_InventarioDetalhe&) {
    ui::messageDialog(QStringLiteral("O fechamento por produto ainda não está disponível nesta versão."),
                      catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
}
