<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>JobDialog</name>
    <message>
        <source>Backup job</source>
        <translation>Sicherungsauftrag</translation>
    </message>
    <message>
        <source>Edit backup job</source>
        <translation>Sicherungsauftrag bearbeiten</translation>
    </message>
    <message>
        <source>Give your backup a home</source>
        <translation>Geben Sie Ihrer Sicherung ein Zuhause</translation>
    </message>
    <message>
        <source>Save a destination and selection. Every run shows a preview before copying.</source>
        <translation>Speichern Sie ein Ziel und eine Auswahl. Jeder Lauf zeigt vor dem Kopieren eine Vorschau.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>For example: Archive on external SSD</source>
        <translation>Zum Beispiel: Archiv auf externer SSD</translation>
    </message>
    <message>
        <source>A folder on another drive</source>
        <translation>Ein Ordner auf einem anderen Laufwerk</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message>
        <source>All raw data, including calibration and unassigned frames</source>
        <translation>Alle Rohdaten, einschließlich Kalibrierung und nicht zugeordneter Aufnahmen</translation>
    </message>
    <message>
        <source>Selected projects with matching calibration</source>
        <translation>Ausgewählte Projekte mit passender Kalibrierung</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Umfang</translation>
    </message>
    <message>
        <source>Use a different drive than the one holding your captures, for example an external SSD or a network share. A copy on the same drive does not survive that drive failing.</source>
        <translation>Verwenden Sie ein anderes Laufwerk als das mit Ihren Aufnahmen, zum Beispiel eine externe SSD oder eine Netzwerkfreigabe. Eine Kopie auf demselben Laufwerk übersteht dessen Ausfall nicht.</translation>
    </message>
    <message>
        <source>Projects to back up</source>
        <translation>Zu sichernde Projekte</translation>
    </message>
    <message>
        <source>Include the CORVANE catalogue and operation logs</source>
        <translation>CORVANE-Katalog und Vorgangsprotokolle einschließen</translation>
    </message>
    <message>
        <source>Previous versions are retained. A catalogue copy also contains saved connection settings.</source>
        <translation>Frühere Versionen bleiben erhalten. Eine Katalogkopie enthält auch gespeicherte Verbindungseinstellungen.</translation>
    </message>
    <message>
        <source>Advanced options</source>
        <translation>Erweiterte Optionen</translation>
    </message>
    <message>
        <source>Include catalogued processing results and working files</source>
        <translation>Katalogisierte Verarbeitungsergebnisse und Arbeitsdateien einschließen</translation>
    </message>
    <message>
        <source>Processing speed limit</source>
        <translation>Verarbeitungsgeschwindigkeit begrenzen</translation>
    </message>
    <message>
        <source> MiB/s</source>
        <translation> MiB/s</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Limit file copying and checksum reads for this job.</source>
        <translation>Begrenzt das Kopieren von Dateien und das Lesen für Prüfsummen bei diesem Auftrag.</translation>
    </message>
    <message>
        <source>A limit keeps a slow USB drive or a shared network usable during the backup. Unlimited is right for most drives.</source>
        <translation>Eine Begrenzung hält ein langsames USB-Laufwerk oder ein gemeinsam genutztes Netzwerk während der Sicherung benutzbar. Für die meisten Laufwerke ist „Unbegrenzt“ richtig.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save and preview backup…</source>
        <translation>Speichern und Sicherung vorab ansehen…</translation>
    </message>
    <message>
        <source>Enter a name for this backup.</source>
        <translation>Geben Sie einen Namen für diese Sicherung ein.</translation>
    </message>
    <message>
        <source>Choose a destination folder.</source>
        <translation>Wählen Sie einen Zielordner.</translation>
    </message>
    <message>
        <source>Select at least one project.</source>
        <translation>Wählen Sie mindestens ein Projekt.</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Sicherungsziel</translation>
    </message>
</context>
</TS>
