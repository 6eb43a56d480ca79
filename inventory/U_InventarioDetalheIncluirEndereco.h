#pragma once

#include "framework/C_DetailGrid5.h"
#include "inventory/LinhasInventario.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QToolButton;

// Adds the addresses of one cold chamber (narrowed by aisle, column, level and slot as far as the
// chamber's layout has them) to the lines of an inventory.
class TF_InventarioDetalheIncluirEndereco : public TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_InventarioDetalheIncluirEndereco(const inventario::LinhasInventario& linhas,
                                                 QWidget* parent = nullptr);

    // ID_CAMARA of the chamber found by the last successful validation of the code; 0 until then.
    qint64 V_Id_Camara = 0;

    QLineEdit* Edt_Camara = nullptr;
    QToolButton* Spb_Camara = nullptr;
    QLabel* lblCamara = nullptr;
    QLineEdit* Edt_CamaraRua = nullptr;
    QLineEdit* Edt_CamaraColuna = nullptr;
    QLineEdit* Edt_CamaraNivel = nullptr;
    QLineEdit* Edt_CamaraApto = nullptr;

    void FormShow() override;
    void B_GravaClick() override;
    void Spb_CamaraClick();
    void Edt_CamaraExit();
    // False when the key is discarded (only digits, minus and backspace reach the code).
    static bool Edt_CamaraKeyPress(QChar key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool formKeyPress(QKeyEvent* key) override;

private:
    void limpaPartes();
    QLineEdit* partes(int i) const;
    // The code V_Id_Camara was found for (0 when none).
    qlonglong codigoValidado_ = 0;
    bool verificando_ = false;
    // The lines the addresses are added to.
    inventario::LinhasInventario linhas_;
    void focaPrimeiroCampo();
};

extern QPointer<TF_InventarioDetalheIncluirEndereco> F_InventarioDetalheIncluirEndereco;
