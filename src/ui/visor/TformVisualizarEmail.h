#pragma once
// @short The message viewer window: sender and subject, up to six text parts on tabs, the attachment list.

#include "view/AbrirAdjunto.h"

#include <QDialog>

#include <array>

class InterfazComprobacion;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
struct ContenidoVisor;

class TformVisualizarEmail : public QDialog {
    Q_OBJECT
public:
    TformVisualizarEmail(InterfazComprobacion& principal, QWidget* parent = nullptr);
    ~TformVisualizarEmail() override;

    // Fills the window once; its content is never refreshed.
    void mostrarContenido(const ContenidoVisor& contenido);

    QLabel* Panel1;
    QPlainTextEdit* mDatos;
    QSplitter* Splitter2;
    QLabel* Panel2;
    QTabWidget* PageControl1;
    std::array<QWidget*, 6> tab;
    std::array<QPlainTextEdit*, 6> txtParte;
    QSplitter* Splitter1;
    QLabel* Panel4;
    QListWidget* lArchivosAdjuntos;
    QPushButton* bCerrar;
    QMenu* PopupMenu1;
    QAction* actAbrirAdjunto;
    QAction* Abriradjunto1;

    void actAbrirAdjuntoExecute();
    // Shows the window on top of the others, with the focus.
    void mostrarDelante();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    void FormClose();

    InterfazComprobacion& principal_;
    bool cerrado_ = false;
};

// Every viewer hands its files to this opener: the desktop's default application,
// unless a test has put its own (an empty one puts the desktop's back).
void establecerAbridorFicheros(AbridorFicheros abridor);
