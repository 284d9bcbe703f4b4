#pragma once
// @short The spam criteria dialog: one criterion at a time, and switching every criterion on or off.

#include "ui/registros/EnlaceDatos.h"

class TformCriteriosSpam : public DialogoRegistro {
    Q_OBJECT
public:
    // Works on tReglas as it is: the caller opens it (the viewer shares its current row).
    explicit TformCriteriosSpam(ConjuntoDatos& tReglas, QWidget* parent = nullptr);

    QLineEdit* DBEdit1;
    QComboBox* DBComboBox1;
    QComboBox* DBComboBox2;
    QLineEdit* DBEdit3;
    QCheckBox* DBCheckBox2;
};
