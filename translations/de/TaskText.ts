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
    <message>
        <source>The file is shorter than its header says: it was cut off, for instance by an interrupted copy.</source>
        <translation>Die Datei ist kürzer, als ihr Header angibt: Sie wurde abgeschnitten, etwa durch einen unterbrochenen Kopiervorgang.</translation>
    </message>
    <message>
        <source>The file ends inside its header: it was cut off.</source>
        <translation>Die Datei endet mitten in ihrem Header: Sie wurde abgeschnitten.</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>Die Datei ist leer.</translation>
    </message>
    <message>
        <source>The file is not a FITS file.</source>
        <translation>Die Datei ist keine FITS-Datei.</translation>
    </message>
    <message>
        <source>The file&apos;s header is damaged.</source>
        <translation>Der Header der Datei ist beschädigt.</translation>
    </message>
    <message>
        <source>The file&apos;s header never ends: it is not a FITS file.</source>
        <translation>Der Header der Datei endet nie: Sie ist keine FITS-Datei.</translation>
    </message>
    <message>
        <source>The file holds no image.</source>
        <translation>Die Datei enthält kein Bild.</translation>
    </message>
    <message>
        <source>The image has a shape that cannot be measured.</source>
        <translation>Das Bild hat eine Form, die sich nicht vermessen lässt.</translation>
    </message>
    <message>
        <source>The image is too large to be measured.</source>
        <translation>Das Bild ist zu groß, um vermessen zu werden.</translation>
    </message>
    <message>
        <source>The file changed while it was read.</source>
        <translation>Die Datei hat sich geändert, während sie gelesen wurde.</translation>
    </message>
    <message>
        <source>The FITS library could not read the image.</source>
        <translation>Die FITS-Bibliothek konnte das Bild nicht lesen.</translation>
    </message>
    <message>
        <source>This is not a regular file.</source>
        <translation>Dies ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>The volume of this file has never been connected to this computer.</source>
        <translation>Der Datenträger dieser Datei war noch nie mit diesem Rechner verbunden.</translation>
    </message>
    <message>
        <source>The volume of this file is not connected.</source>
        <translation>Der Datenträger dieser Datei ist nicht verbunden.</translation>
    </message>
    <message>
        <source>The stored path of this file leads outside its volume.</source>
        <translation>Der gespeicherte Pfad dieser Datei führt aus ihrem Datenträger hinaus.</translation>
    </message>
    <message>
        <source>The drive reported a read error.</source>
        <translation>Das Laufwerk hat einen Lesefehler gemeldet.</translation>
    </message>
    <message>
        <source>The file was not found.</source>
        <translation>Die Datei wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>The system did not allow CORVANE to read the file (permission denied).</source>
        <translation>Das System hat CORVANE das Lesen der Datei nicht erlaubt (Zugriff verweigert).</translation>
    </message>
    <message>
        <source>This is a folder, not a file.</source>
        <translation>Dies ist ein Ordner, keine Datei.</translation>
    </message>
</context>
</TS>
