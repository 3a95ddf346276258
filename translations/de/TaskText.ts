<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>TaskText</name>
    <message>
        <source>Create backup</source>
        <translation>Sicherung erstellen</translation>
    </message>
    <message>
        <source>Preview backup</source>
        <translation>Sicherungsvorschau</translation>
    </message>
    <message>
        <source>Check backup</source>
        <translation>Sicherung prüfen</translation>
    </message>
    <message>
        <source>Test recovery</source>
        <translation>Wiederherstellung testen</translation>
    </message>
    <message>
        <source>Recover files</source>
        <translation>Dateien wiederherstellen</translation>
    </message>
    <message>
        <source>Catalogue snapshot</source>
        <translation>Katalogkopie</translation>
    </message>
    <message>
        <source>Import folder</source>
        <translation>Ordner importieren</translation>
    </message>
    <message>
        <source>Compute missing checksums</source>
        <translation>Fehlende Prüfsummen berechnen</translation>
    </message>
    <message>
        <source>Export session report</source>
        <translation>Sitzungsbericht exportieren</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation>Wird angehalten</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Wird abgeschlossen</translation>
    </message>
    <message>
        <source>Succeeded</source>
        <translation>Erfolgreich</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>Unterbrochen</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Application start</source>
        <translation>Programmstart</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>Background schedule</source>
        <translation>Hintergrundzeitplan</translation>
    </message>
    <message>
        <source>Catalogue maintenance</source>
        <translation>Katalogwartung</translation>
    </message>
    <message>
        <source>Catalogue editing</source>
        <translation>Katalogbearbeitung</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Sicherungsziel</translation>
    </message>
    <message>
        <source>Storage device</source>
        <translation>Speichergerät</translation>
    </message>
    <message>
        <source>Source files</source>
        <translation>Quelldateien</translation>
    </message>
    <message>
        <source>Backup scheduler</source>
        <translation>Sicherungsplaner</translation>
    </message>
    <message>
        <source>{resource} is in use by {task}.</source>
        <translation>{resource}: belegt durch {task}.</translation>
    </message>
    <message>
        <source>All execution slots are in use.</source>
        <translation>Alle Ausführungsplätze sind belegt.</translation>
    </message>
    <message>
        <source>CORVANE is closing; new work cannot start.</source>
        <translation>CORVANE wird beendet; neue Arbeit kann nicht beginnen.</translation>
    </message>
    <message>
        <source>Loading execution settings…</source>
        <translation>Ausführungseinstellungen werden geladen…</translation>
    </message>
    <message>
        <source>Resolving task resources…</source>
        <translation>Ressourcen der Aufgabe werden ermittelt…</translation>
    </message>
    <message>
        <source>Waiting until the next scheduled retry.</source>
        <translation>Wartet bis zum nächsten geplanten Wiederholungsversuch.</translation>
    </message>
    <message>
        <source>Waiting for the Windows schedule owner.</source>
        <translation>Wartet auf den Besitzer des Windows-Zeitplans.</translation>
    </message>
    <message>
        <source>Saving the task before execution…</source>
        <translation>Aufgabe wird vor der Ausführung gespeichert…</translation>
    </message>
    <message>
        <source>Saving failed. Retry to continue safely.</source>
        <translation>Speichern fehlgeschlagen. Wiederholen Sie den Vorgang, um sicher fortzufahren.</translation>
    </message>
    <message>
        <source>Storage identity is uncertain; waiting for other file operations.</source>
        <translation>Die Identität des Speichers ist unsicher; es wird auf andere Dateivorgänge gewartet.</translation>
    </message>
    <message>
        <source>The task is currently unavailable.</source>
        <translation>Die Aufgabe ist derzeit nicht verfügbar.</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>{phase} · {count}</source>
        <translation>{phase} · {count}</translation>
    </message>
    <message>
        <source>{phase} · {current}/{total} ({percent}%)</source>
        <translation>{phase} · {current}/{total} ({percent} %)</translation>
    </message>
    <message>
        <source>Measure frames</source>
        <translation>Aufnahmen vermessen</translation>
    </message>
</context>
</TS>
