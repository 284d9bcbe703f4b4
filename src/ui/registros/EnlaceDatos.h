#pragma once
// @short Record dialogs' pieces: the navigator bar and the fields bound to a data set.

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStyle>
#include <QToolBar>

#include <functional>

class ConjuntoDatos;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
struct BotonMasivo;

// Runs a step of a dialog; what it raises reaches the user in the error box.
void conErrorEnCaja(const std::function<void()>& paso);

// The navigator bar: first, previous, next, last, insert, delete, [edit,] post, cancel, refresh.
class NavegadorDatos : public QToolBar {
    Q_OBJECT
public:
    NavegadorDatos(ConjuntoDatos& conjunto, bool botonEditar, QWidget* parent = nullptr);
    // The navigator's confirmation before deleting.
    static QString preguntaEliminar() { return QStringLiteral("¿Eliminar el registro?"); }
    void actualizar();
    // Its buttons in order, each reachable with Tab.
    QList<QWidget*> botones() const;
    // The button of "Insertar", where the focus goes while there is no record to edit.
    QWidget* botonInsertar() const;
    QAction* accionInsertar() const { return insertar_; }

private:
    QAction* boton(const char* nombre, const QString& texto, const QString& ayuda, QStyle::StandardPixmap icono,
        const QKeySequence& tecla, std::function<void()> paso);
    ConjuntoDatos& conjunto_;
    QAction* primero_;
    QAction* anterior_;
    QAction* siguiente_;
    QAction* ultimo_;
    QAction* insertar_;
    QAction* eliminar_;
    QAction* editar_ = nullptr;
    QAction* guardar_;
    QAction* cancelar_;
    QAction* refrescar_;
};

// Keeps edit controls showing the data set's current row; what the user types goes
// into the data set's edit buffer (editing starts with the first key).
class EnlaceDatos : public QObject {
    Q_OBJECT
public:
    EnlaceDatos(ConjuntoDatos& conjunto, QObject* parent);
    void texto(QLineEdit* control, const QString& campo);
    // A date shown as dd/MM/yyyy HH:mm:ss.
    void fecha(QLineEdit* control, const QString& campo);
    // An editable drop-down (any text) or a fixed list (a value outside it shows an empty box).
    void lista(QComboBox* control, const QString& campo);
    // Checked for "S", unchecked for "N".
    void marca(QCheckBox* control, const QString& campo);
    void mostrar();

private:
    ConjuntoDatos& conjunto_;
    QList<std::function<void()>> refrescos_;
};

// The common layout of the four record dialogs: navigator on top, labelled fields,
// a separator, the two bulk buttons on the left and "&Cerrar" on the right.
class DialogoRegistro : public QDialog {
    Q_OBJECT
public:
    ConjuntoDatos& conjunto() const { return conjunto_; }
    NavegadorDatos* DBNavigator1;
    QPushButton* bDesactivarTodas;
    QPushButton* bActivarTodas;
    QPushButton* bCerrar;

protected:
    DialogoRegistro(ConjuntoDatos& conjunto, bool botonEditar, QWidget* parent);
    // Lays the fields out (label, control) and adds the bottom row.
    void componer(const QList<QPair<QString, QWidget*>>& campos, QWidget* extra, const QString& textoDesactivar,
        const QString& textoActivar, const BotonMasivo& desactivar, const BotonMasivo& activar);
    // Closes only when the record being edited was saved or discarded.
    void done(int resultado) override;
    void showEvent(QShowEvent* e) override;
    bool enEdicion() const;
    EnlaceDatos* enlace_;

private:
    // The first field (on a new record the first one still empty), or "Insertar" while
    // there is no record: where typing goes.
    void enfocarPrimerCampo();
    ConjuntoDatos& conjunto_;
    QList<QWidget*> campos_;
};
