#pragma once
// @short The classification dialog: six values of a message, each ignored, made spam or cleared.

#include "classify/CalificacionEmail.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class TformEMailSpam : public QDialog {
    Q_OBJECT
public:
    explicit TformEMailSpam(QWidget* parent = nullptr);

    // Shows the values and choices; collects them back as the user left them.
    void mostrarCalificacion(const CalificacionEmail& c);
    CalificacionEmail calificacion() const;

    // Runs the classification at once in the automatic mode.
    // Opened automatic, it classifies as soon as it is shown; interactive (the default), it waits.
    void establecerModo(ModoCalificacion modo) { modo_ = modo; }
    void FormShow();
    void bCalificarClick();
    void bCancelarClick();
    void bITClick();
    void bSTClick();
    void bNTClick();
    void Button1Click();
    // The message teaches the learned score good mail; no criterion changes.
    void bNoEsSpamClick();
    // What "Clasificar" or "No es Spam" did; nothing when cancelled.
    ResultadoCalificacion resultado() const { return resultado_; }

    QLineEdit* txtDesde;
    QLineEdit* txtDesdeNombre;
    QLineEdit* txtAsunto;
    QLineEdit* txtIP;
    QLineEdit* txtAdjunto;
    QLineEdit* txtDetalle;
    QRadioButton *opIgnorarDesde, *opCalificarDesde, *opNoSpamDesde;
    QRadioButton *opIgnorarDesdeNombre, *opCalificarDesdeNombre, *opNoSpamDesdeNombre;
    QRadioButton *opIgnorarAsunto, *opCalificarAsunto, *opNoSpamAsunto;
    QRadioButton *opIgnorarIP, *opCalificarIP, *opNoSpamIP;
    QRadioButton *opIgnorarAdjunto, *opCalificarAdjunto, *opNoSpamAdjunto;
    QRadioButton *opIgnorarDetalle, *opCalificarDetalle, *opNoSpamDetalle;
    QCheckBox *opExactaDesde, *opExactaDesdeNombre, *opExactaAsunto, *opExactaIP, *opExactaAdjunto, *opExactaDetalle;
    QPlainTextEdit* txtDetalleEx;
    QLabel* lDetalleEx;
    QPushButton* bIT;
    QPushButton* bST;
    QPushButton* bNT;
    QPushButton* Button1;
    QPushButton* bCancelar;
    QPushButton* bCalificar;
    QPushButton* bNoEsSpam;

private:
    ModoCalificacion modo_ = ModoCalificacion::Interactivo;
    struct Fila {
        QGroupBox* grupo;
        QLineEdit* texto;
        QRadioButton* ignorar;
        QRadioButton* spam;
        QRadioButton* noSpam;
        QCheckBox* contiene;
    };
    std::array<Fila, CalificacionEmail::numeroFilas> filas_;
    // What was shown, with the message it came from.
    CalificacionEmail mostrada_;
    ResultadoCalificacion resultado_;
    void elegir(Fila& f, EleccionCalificacion e);
    // "C" is there only while "Spam" is chosen; its tick stays as it was.
    static void mostrarContiene(Fila& f);
};

// Opens the dialog for a row of recibidos in the current mode and returns, once it is
// closed, what it did.
ResultadoCalificacion abrirCalificacionEmail(QWidget* padre, const QVariantMap& recibido, ModoCalificacion modo);
