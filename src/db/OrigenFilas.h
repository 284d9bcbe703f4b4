#pragma once
// @short Rows that a grid shows without owning them: a data set of the data module.

#include <QObject>
#include <QStringList>
#include <QVariant>

// A source of rows by position. The grid asks for values by row and field position
// and follows the signals; editing, deleting and inserting go back through it.
class OrigenFilas : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The table whose schema gives kinds, titles and lengths (may be empty).
    virtual QString tabla() const = 0;
    virtual QStringList campos() const = 0;
    int indiceCampo(const QString& campo) const;
    virtual int numFilas() const = 0;
    virtual QVariant valor(int fila, int campo) const = 0;

    // What the rows allow.
    virtual bool editable() const { return false; }
    virtual bool admiteInsertar() const { return false; }
    virtual bool admiteEliminar() const { return false; }
    // Writes one value of a row and posts it; raises what the database refuses,
    // and then the row shows its saved values again.
    virtual void escribir(int fila, int campo, const QVariant& valor);
    virtual void eliminarFila(int fila);
    // A new empty row at the end; posted by its first write.
    virtual void insertarFila();

    // The database filters and sorts the rows itself (large tables).
    virtual bool filtraEnOrigen() const { return false; }
    virtual void establecerFiltroCampo(int campo, const QString& texto);
    virtual QString filtroCampo(int campo) const;
    virtual void ordenarPor(int campo, Qt::SortOrder orden);
    // Rows read beside the window: whether reads are on their way, and whether the rows
    // are still being counted (numFilas() then counts those read so far).
    virtual bool leyendo() const { return false; }
    virtual bool cuentaPendiente() const { return false; }
    virtual bool filaLeida(int) const { return true; }

    // The row the data set stands on, -1 when none; the grid follows it and moves it.
    virtual int filaActual() const { return -1; }
    virtual void irAFila(int) {}
    // What the current row is going through, for the grid's row indicator.
    enum class EstadoFila { Navegando, Editando, Insertando };
    virtual EstadoFila estadoFila() const { return EstadoFila::Navegando; }

Q_SIGNALS:
    void filasRecargadas();
    void filaCambiada(int fila);
    void filaInsertada(int fila);
    void filaEliminada(int fila);
    void actualCambiado(int fila);
    void estadoCambiado();
    // Rows first..last arrived (or must be asked for again: their order changed).
    void filasLeidas(int primera, int ultima);
    // numFilas() changed while the rows held stay where they are.
    void numFilasCambiado();
    void lecturaCambiada();
};
