#pragma once
// @short Messages whose reading ended their session, counted across checks, so that one
// message that cannot be read never holds its account back for ever.

#include <QHash>
#include <QString>

struct TDatosEmail;

// After this many failed readings a message is read by its header alone; after twice as
// many, when its UIDL names it, it is not read at all and recorded as unreadable.
inline constexpr int intentosLecturaMaximos = 3;

// The table `lecturasfallidas` exists (created when missing). Raises ErrorBaseDatos.
void asegurarTablaLecturasFallidas();

// The message's identity for the count: its UIDL, else its header digest; empty when
// neither is known (such a message cannot be counted).
QString identidadLectura(const QString& uidl, const QString& huella);

// The failed readings of the account's messages, by identidad (as above). Raises ErrorBaseDatos.
class LecturasFallidas {
public:
    LecturasFallidas() = default;
    LecturasFallidas(const QString& servidor, const QString& usuario);
    int intentos(const QString& identidad) const;
    // One more failure of the message; raises ErrorBaseDatos.
    void anotar(const QString& identidad);
    // The message was read after all: its count goes. Raises ErrorBaseDatos.
    void olvidar(const QString& identidad);

private:
    QString cuenta_;
    QHash<QString, int> intentos_; // by the digest of the identity
};
