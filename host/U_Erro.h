#pragma once

#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// The error dialog: shows an exception in the database's wording, keeping the raw text
// as technical information; accounting failures open the inconsistency screen instead.
class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    // The application exception handler.
    void Translate(const std::exception& e);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    // Shows the accounting inconsistency screen (set by the library when that screen exists).
    std::function<void()> mostraInconsistencias;

    QString sMensagemTecnica;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copiarinformaestcnicas1 = nullptr;
    QAction* Fechar1 = nullptr;
    QLabel* Image2 = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void traduzMensagem(const QString& mensagem);
    void processaInconsistencia(const QString& mensagem);
    static bool temInconsistencias();
};

extern QPointer<TF_Erro> F_Erro;
