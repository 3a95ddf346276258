<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>DashboardPage</name>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Reading the archive…</source>
        <translation>Archiv wird gelesen…</translation>
    </message>
    <message>
        <source>Your archive</source>
        <translation>Ihr Archiv</translation>
    </message>
    <message>
        <source>Read a capture folder…</source>
        <translation>Aufnahmeordner einlesen…</translation>
    </message>
    <message>
        <source>At a glance</source>
        <translation>Auf einen Blick</translation>
    </message>
    <message>
        <source>Nights under the stars</source>
        <translation>Nächte unter den Sternen</translation>
    </message>
    <message>
        <source>Your observing rhythm across the year. Colour intensity represents the captured integration time; select another year to look back.</source>
        <translation>Ihr Beobachtungsrhythmus über das Jahr. Die Farbintensität zeigt die aufgenommene Integrationszeit; wählen Sie ein anderes Jahr, um zurückzublicken.</translation>
    </message>
    <message>
        <source>Year in review</source>
        <translation>Jahresrückblick</translation>
    </message>
    <message>
        <source>{year} in review</source>
        <translation>Rückblick {year}</translation>
    </message>
    <message>
        <source>Needs your attention</source>
        <translation>Braucht Ihre Aufmerksamkeit</translation>
    </message>
    <message>
        <source>Unassigned sessions</source>
        <translation>Nicht zugeordnete Sitzungen</translation>
    </message>
    <message>
        <source>Assign targets</source>
        <translation>Ziele zuordnen</translation>
    </message>
    <message>
        <source>Sessions still need a target and project.</source>
        <translation>Sitzungen brauchen noch ein Ziel und ein Projekt.</translation>
    </message>
    <message>
        <source>Everything is assigned.</source>
        <translation>Alles ist zugeordnet.</translation>
    </message>
    <message>
        <source>Subframes awaiting analysis</source>
        <translation>Einzelbilder warten auf Analyse</translation>
    </message>
    <message>
        <source>Open projects</source>
        <translation>Projekte öffnen</translation>
    </message>
    <message>
        <source>Lights have no recorded assessment yet.</source>
        <translation>Lights haben noch keine erfasste Bewertung.</translation>
    </message>
    <message>
        <source>Every light has been assessed.</source>
        <translation>Jedes Light wurde bewertet.</translation>
    </message>
    <message>
        <source>Projects on one catalogued location</source>
        <translation>Projekte an einem katalogisierten Ort</translation>
    </message>
    <message>
        <source>Review storage</source>
        <translation>Speicher prüfen</translation>
    </message>
    <message>
        <source>Projects are catalogued on only one storage location. Review copy evidence.</source>
        <translation>Projekte sind nur an einem Speicherort katalogisiert. Prüfen Sie die Belege für Kopien.</translation>
    </message>
    <message>
        <source>Multiple catalogued locations do not prove complete copies. Review copy evidence.</source>
        <translation>Mehrere katalogisierte Orte belegen keine vollständigen Kopien. Prüfen Sie die Belege für Kopien.</translation>
    </message>
    <message>
        <source>No matching archive data yet.</source>
        <translation>Noch keine passenden Archivdaten.</translation>
    </message>
    <message>
        <source>Checking archive…</source>
        <translation>Archiv wird geprüft…</translation>
    </message>
    <message>
        <source>The archive overview is loading…</source>
        <translation>Die Archivübersicht wird geladen…</translation>
    </message>
    <message>
        <source>No capture folder has been read yet.</source>
        <translation>Es wurde noch kein Aufnahmeordner eingelesen.</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>Archive size</source>
        <translation>Archivgröße</translation>
    </message>
    <message>
        <source>Used nights</source>
        <translation>Genutzte Nächte</translation>
    </message>
    <message>
        <source>Average / night</source>
        <translation>Durchschnitt / Nacht</translation>
    </message>
    <message>
        <source>Your archive is empty. Import a capture folder to create the first session; the original files stay exactly where they are.</source>
        <translation>Ihr Archiv ist leer. Importieren Sie einen Aufnahmeordner, um die erste Sitzung anzulegen; die Originaldateien bleiben genau dort, wo sie sind.</translation>
    </message>
    <message>
        <source>Archive ready: {projects} and {sessions}. CORVANE only catalogues the source files until you explicitly run an organisation or quarantine operation.</source>
        <translation>Archiv bereit: {projects} und {sessions}. CORVANE katalogisiert die Quelldateien nur, bis Sie ausdrücklich eine Organisation oder Quarantäne ausführen.</translation>
    </message>
    <message numerus="yes">
        <source>%n capture folders, last read {when}.</source>
        <translation>
            <numerusform>Ein Aufnahmeordner, zuletzt eingelesen {when}.</numerusform>
            <numerusform>%n Aufnahmeordner, zuletzt eingelesen {when}.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every session has a target, but %n capture blocks still lack a setup or a site.</source>
        <translation>
            <numerusform>Jede Sitzung hat ein Ziel, aber %n Aufnahmeblock hat noch kein Setup oder keinen Standort.</numerusform>
            <numerusform>Jede Sitzung hat ein Ziel, aber %n Aufnahmeblöcke haben noch kein Setup oder keinen Standort.</numerusform>
        </translation>
    </message>
    <message>
        <source>Assign setups and sites</source>
        <translation>Setups und Standorte zuordnen</translation>
    </message>
</context>
</TS>
