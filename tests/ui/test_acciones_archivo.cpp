// The archive actions on the real main window: reached from its menus, answered by script.
#include "ui/principal/TformMenuPrincipal.h"

#include "support/EntornoPrueba.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/ventanas/HijoVentana.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Each test gets its own folder, scripted dialogs, a data module and a real main window. Members
// are built in declaration order and destroyed in reverse, so the window goes first.
class AccionesArchivo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs after every member is constructed, so the database opens after the window
        // already exists.
        datos.abrirSQLite(carpeta.ruta(u"velmoran.db"_s));
        md = &datos;
    }
    // The pointer set in SetUp is cleared before datos is destroyed with the fixture.
    void TearDown() override { md = nullptr; }

    // The item of a main menu (or of one of its sub-menus) that carries the action; the
    // menu by the caption the user reads (its access letter's "&" left out).
    QAction* itemDeMenu(const QString& menu, const QString& accion) const
    {
        // Only menu-bar entries that own a menu are searched, and only when their caption, with
        // every '&' removed, equals the text given.
        for (QAction* m : hijo<QMenuBar>(ventana, "MainMenu1")->actions()) {
            if (QString(m->text()).remove(u'&') != menu || !m->menu())
                continue;
            // findChildren searches recursively, so nested sub-menus are found. The top menu is
            // appended so its own direct items are checked too.
            QList<QMenu*> menus = m->menu()->findChildren<QMenu*>();
            menus << m->menu();
            for (QMenu* sub : menus)
                for (QAction* a : sub->actions())
                    if (a->objectName() == accion)
                        return a;
        }
        // Null when no menu or item matches; the tests assert on that instead of dereferencing it.
        return nullptr;
    }
    int cuenta(const QString& tabla) const
    {
        QSqlQuery q = datos.consultar(u"select count(*) from %1"_s.arg(tabla));
        // A query that yields no row gives -1, so a failed count can never pass as a count of 0.
        return q.next() ? q.value(0).toInt() : -1;
    }

    CarpetaPrueba carpeta;
    DialogosGuionVentanas guion;
    Tmd datos;
    TformMenuPrincipal ventana;
};

TEST_F(AccionesArchivo, PasarSucesosAlHistoricoDesdeElMenu)
{
    for (int i = 0; i < 3; ++i)
        datos.tLog.insertar({{u"TEXTO"_s, u"suceso %1"_s.arg(i)}, {u"TIPO"_s, u"Información"_s}});
    // The spaces around the word are part of the caption being compared.
    QAction* item = itemDeMenu(u" Sucesos "_s, u"actLogHistorico"_s);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());

    // One yes answers the confirmation question. The closing message needs no answer, yet it still
    // adds the second log entry.
    guion.respuestas = {true};
    item->trigger();
    EXPECT_EQ(guion.registro,
        (QStringList{u"pregunta: ¿Está seguro que desea pasar todos los sucesos actuales al histórico?\n\n"
                     u" · Atención: serán pasados al histórico y eliminados de los sucesos actuales."_s,
            u"informacion: Se han pasado al histórico 3 sucesos."_s}));
    // All three events left the current table and reached the history table.
    EXPECT_EQ(cuenta(u"log"_s), 0);
    EXPECT_EQ(cuenta(u"historicolog"_s), 3);
    // The busy cursor must be gone once the action has finished.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AccionesArchivo, PasarCriteriosDesdeElSubmenuDeReglas)
{
    // The returned id links the rule to the application record inserted next.
    const qint64 id = datos.tCriteriosSpam.insertar({{u"TIPO"_s, u"ASUNTO"_s}, {u"DATO"_s, u"oferta"_s}});
    datos.insertar(u"aplicacionreglaalm"_s, {{u"ID"_s, 1}, {u"IDREGLA"_s, id}, {u"FECHAULTIMA"_s, QDateTime(QDate(2024, 1, 5), QTime(8, 0))}});
    QAction* item = itemDeMenu(u" Reglas "_s, u"actPasarCriteriosSpam"_s);
    ASSERT_NE(item, nullptr);

    // A date that does not exist: the error box, the normal cursor, nothing copied.
    guion.respuestas = {true};
    // This day does not exist in its month, so it is rejected before anything is copied.
    guion.textos = {u"30/02/2024"_s};
    item->trigger();
    EXPECT_EQ(guion.registro.last(), u"error: '30/02/2024' no es una fecha válida"_s);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(cuenta(u"criteriosspamalm"_s), 0);

    // Clearing the log leaves only the second run's messages in it.
    guion.registro.clear();
    // Two yes answers are queued for the run with a valid day.
    guion.respuestas = {true, true};
    guion.textos = {u"01/02/2024"_s};
    item->trigger();
    EXPECT_EQ(guion.registro.last(), u"informacion: Se han pasado al histórico 1 criterios de spam."_s);
    // The one rule moves: the live table empties and the archive table gains it.
    EXPECT_EQ(cuenta(u"criteriosspam"_s), 0);
    EXPECT_EQ(cuenta(u"criteriosspamalm"_s), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
