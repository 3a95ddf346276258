<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TaskManagementPage</name>
    <message>
        <source>Retry saving</source>
        <translation>Speichern erneut versuchen</translation>
    </message>
    <message>
        <source>Active and waiting</source>
        <translation>Aktiv und wartend</translation>
    </message>
    <message>
        <source>Active and waiting tasks</source>
        <translation>Aktive und wartende Aufgaben</translation>
    </message>
    <message>
        <source>No active or waiting tasks.</source>
        <translation>Keine aktiven oder wartenden Aufgaben.</translation>
    </message>
    <message>
        <source>Details…</source>
        <translation>Details…</translation>
    </message>
    <message>
        <source>Open affected area</source>
        <translation>Betroffenen Bereich öffnen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Remove from queue</source>
        <translation>Aus der Warteschlange entfernen</translation>
    </message>
    <message>
        <source>This task cannot be stopped at this stage.</source>
        <translation>Diese Aufgabe kann in diesem Stadium nicht angehalten werden.</translation>
    </message>
    <message>
        <source>Automation and execution</source>
        <translation>Automatisierung und Ausführung</translation>
    </message>
    <message>
        <source>Maximum concurrent long tasks</source>
        <translation>Höchstzahl gleichzeitiger langer Aufgaben</translation>
    </message>
    <message>
        <source>Applies to the tasks listed here in this application session. Running tasks finish when the limit is reduced. Windows-owned schedules keep their execution mode.</source>
        <translation>Gilt für die hier aufgeführten Aufgaben in dieser Sitzung der Anwendung. Laufende Aufgaben werden beendet, wenn die Grenze gesenkt wird. Von Windows verwaltete Zeitpläne behalten ihre Ausführungsart.</translation>
    </message>
    <message>
        <source>Manage automatic backups, integrity checks and recovery tests in the existing backup schedule editor.</source>
        <translation>Automatische Sicherungen, Integritätsprüfungen und Wiederherstellungstests verwalten Sie im bestehenden Editor für Sicherungszeitpläne.</translation>
    </message>
    <message>
        <source>Open backup schedules…</source>
        <translation>Sicherungszeitpläne öffnen…</translation>
    </message>
    <message>
        <source>Save execution settings</source>
        <translation>Ausführungseinstellungen speichern</translation>
    </message>
    <message>
        <source>Recent results</source>
        <translation>Letzte Ergebnisse</translation>
    </message>
    <message>
        <source>Recent task results</source>
        <translation>Letzte Aufgabenergebnisse</translation>
    </message>
    <message>
        <source>No recent task results.</source>
        <translation>Keine letzten Aufgabenergebnisse.</translation>
    </message>
    <message>
        <source>Previous results</source>
        <translation>Vorherige Ergebnisse</translation>
    </message>
    <message>
        <source>Next results</source>
        <translation>Nächste Ergebnisse</translation>
    </message>
    <message>
        <source>Refresh results</source>
        <translation>Ergebnisse aktualisieren</translation>
    </message>
    <message>
        <source>Loading execution settings…</source>
        <translation>Ausführungseinstellungen werden geladen…</translation>
    </message>
    <message>
        <source>CORVANE is closing; settings cannot be changed.</source>
        <translation>CORVANE wird beendet; Einstellungen können nicht geändert werden.</translation>
    </message>
    <message>
        <source>Saving execution settings…</source>
        <translation>Ausführungseinstellungen werden gespeichert…</translation>
    </message>
    <message>
        <source>Execution settings saved.</source>
        <translation>Ausführungseinstellungen gespeichert.</translation>
    </message>
    <message>
        <source>Task data could not be saved or loaded. {details}</source>
        <translation>Aufgabendaten konnten nicht gespeichert oder geladen werden. {details}</translation>
    </message>
    <message numerus="yes">
        <source>The latest %n task summaries are retained. Reports, manifests, backup versions and files keep their existing retention rules.</source>
        <translation>
            <numerusform>Die letzte Aufgabenzusammenfassung wird aufbewahrt. Für Berichte, Manifeste, Sicherungsversionen und Dateien gelten weiterhin ihre eigenen Aufbewahrungsregeln.</numerusform>
            <numerusform>Die letzten %n Aufgabenzusammenfassungen werden aufbewahrt. Für Berichte, Manifeste, Sicherungsversionen und Dateien gelten weiterhin ihre eigenen Aufbewahrungsregeln.</numerusform>
        </translation>
    </message>
    <message>
        <source>Backup job</source>
        <translation>Sicherungsauftrag</translation>
    </message>
    <message>
        <source>No backup jobs</source>
        <translation>Keine Sicherungsaufträge</translation>
    </message>
    <message>
        <source>On every CORVANE start</source>
        <translation>Bei jedem Start von CORVANE</translation>
    </message>
    <message>
        <source>According to schedule</source>
        <translation>Nach Zeitplan</translation>
    </message>
    <message>
        <source>Startup checks use the latest complete version and do not enable automatic backups. According to schedule adds no checks when regular checks are off.</source>
        <translation>Startprüfungen verwenden die neueste vollständige Version und schalten keine automatischen Sicherungen ein. „Nach Zeitplan“ fügt keine Prüfungen hinzu, wenn regelmäßige Prüfungen ausgeschaltet sind.</translation>
    </message>
    <message>
        <source>Edit startup checks and schedule…</source>
        <translation>Startprüfungen und Zeitplan bearbeiten…</translation>
    </message>
    <message>
        <source>The report could not be opened. {details}</source>
        <translation>Der Bericht konnte nicht geöffnet werden. {details}</translation>
    </message>
</context>
</TS>
