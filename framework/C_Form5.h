#pragma once

#include "framework/C_Global_Form5.h"

class QToolButton;

namespace framework {

// A single screen: sizeable, previews keys, B_Sair and the Esc menu item.
// FormCreate runs in the constructor; derived screens do their own creation in theirs.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);

    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* Sair1 = nullptr;

    virtual void FormShow() {}
    virtual void FormKeyPress(QKeyEvent* key, bool& handled);
    virtual void B_SairClick();
    virtual void Sair1Click() { B_SairClick(); }

protected:
    void FormCreate();
    void showHandlers() override { FormShow(); }
    bool formKeyPress(QKeyEvent* key) override;
};

} // namespace framework

using framework::TF_Single_Form5;
