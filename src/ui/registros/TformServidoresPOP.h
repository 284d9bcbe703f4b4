#pragma once
// @short The POP3 servers dialog: one server at a time, and trusting every server or none.

#include "ui/registros/EnlaceDatos.h"

class TformServidoresPOP : public DialogoRegistro {
    Q_OBJECT
public:
    explicit TformServidoresPOP(ConjuntoDatos& tServidores, QWidget* parent = nullptr);
    // Reads tServidores afresh.
    void FormCreate();

    QLineEdit* DBEdit4;
    QLineEdit* DBEdit5;
    QLineEdit* DBEdit1;
    QCheckBox* DBCheckBox2;

    ~TformServidoresPOP() override;

protected:
    void done(int resultado) override;
};
