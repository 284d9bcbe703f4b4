#pragma once
// @short The trusted-address dialog: one trusted sender at a time.

#include "ui/registros/EnlaceDatos.h"

class QLabel;

class TformConfianza : public DialogoRegistro {
    Q_OBJECT
public:
    explicit TformConfianza(ConjuntoDatos& tConfianza, QWidget* parent = nullptr);
    // Reads tConfianza afresh.
    void FormCreate();

    QLineEdit* DBEdit1;
    QLineEdit* DBEdit2;
    QLineEdit* DBEdit5;
    QLineEdit* DBEdit3;
    QCheckBox* DBCheckBox2;
    QLabel* StaticText1;

    ~TformConfianza() override;

protected:
    void done(int resultado) override;
};
