<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ReviewDialog</name>
    <message>
        <source>an existing backup object is damaged; use a new destination</source>
        <translation>ein vorhandenes Sicherungsobjekt ist beschädigt; verwenden Sie ein neues Ziel</translation>
    </message>
    <message>
        <source>the file changed while it was analysed</source>
        <translation>die Datei wurde während der Analyse geändert</translation>
    </message>
    <message>
        <source>the path is too long for Windows (more than 259 characters); choose a shorter destination folder</source>
        <translation>der Pfad ist für Windows zu lang (mehr als 259 Zeichen); wählen Sie einen kürzeren Zielordner</translation>
    </message>
    <message>
        <source>the backup object has an unexpected size</source>
        <translation>das Sicherungsobjekt hat eine unerwartete Größe</translation>
    </message>
    <message>
        <source>The destination identity changed. Review its binding before backing up.</source>
        <translation>Die Identität des Ziels hat sich geändert. Prüfen Sie seine Bindung, bevor Sie sichern.</translation>
    </message>
    <message>
        <source>No project is selected.</source>
        <translation>Es ist kein Projekt ausgewählt.</translation>
    </message>
    <message>
        <source>The selected projects contain no raw frames.</source>
        <translation>Die ausgewählten Projekte enthalten keine Rohaufnahmen.</translation>
    </message>
    <message>
        <source>A selected project no longer exists. Edit the job.</source>
        <translation>Ein ausgewähltes Projekt existiert nicht mehr. Bearbeiten Sie den Auftrag.</translation>
    </message>
    <message>
        <source>The destination must be outside the CORVANE profile folder.</source>
        <translation>Das Ziel muss außerhalb des CORVANE-Profilordners liegen.</translation>
    </message>
    <message>
        <source>The destination is not a folder.</source>
        <translation>Das Ziel ist kein Ordner.</translation>
    </message>
    <message>
        <source>The destination is inside a scanned capture folder. Choose another destination.</source>
        <translation>Das Ziel liegt in einem gescannten Aufnahmeordner. Wählen Sie ein anderes Ziel.</translation>
    </message>
    <message>
        <source>… and {count} more</source>
        <translation>… und {count} weitere</translation>
    </message>
    <message>
        <source>Recovery preview</source>
        <translation>Wiederherstellungsvorschau</translation>
    </message>
    <message>
        <source>Backup preview</source>
        <translation>Sicherungsvorschau</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Reviewed files</source>
        <translation>Geprüfte Dateien</translation>
    </message>
    <message>
        <source>Read all existing files first…</source>
        <translation>Zuerst alle vorhandenen Dateien lesen…</translation>
    </message>
    <message>
        <source>Plans again and reads every file already on the destination to compare its checksum, instead of trusting its last verification. Much slower on large archives. Use it after a drive problem or before relying on old data.</source>
        <translation>Plant erneut und liest jede Datei, die schon am Ziel liegt, um ihre Prüfsumme zu vergleichen, statt ihrer letzten Überprüfung zu vertrauen. Bei großen Archiven deutlich langsamer. Nach einem Laufwerksproblem verwenden oder bevor Sie sich auf alte Daten verlassen.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Recover files</source>
        <translation>Dateien wiederherstellen</translation>
    </message>
    <message>
        <source>Start backup</source>
        <translation>Sicherung starten</translation>
    </message>
    <message>
        <source>There is not enough free space at the destination: {needed} required, {free} available.</source>
        <translation>Am Ziel ist nicht genug Platz frei: {needed} benötigt, {free} verfügbar.</translation>
    </message>
    <message>
        <source>No files are selected, so there is nothing to do.</source>
        <translation>Es sind keine Dateien ausgewählt, daher gibt es nichts zu tun.</translation>
    </message>
    <message>
        <source>Cannot start yet. Problems found: {count}</source>
        <translation>Kann noch nicht starten. Gefundene Probleme: {count}</translation>
    </message>
    <message>
        <source>Back up the available files anyway and mark this version as incomplete</source>
        <translation>Die verfügbaren Dateien trotzdem sichern und diese Version als unvollständig markieren</translation>
    </message>
    <message>
        <source>The version is saved and can be recovered, but it does not count as a complete backup and is never reported as up to date. Retry it once the files are back.</source>
        <translation>Die Version wird gespeichert und kann wiederhergestellt werden, zählt aber nicht als vollständige Sicherung und gilt nie als aktuell. Wiederholen Sie sie, sobald die Dateien wieder da sind.</translation>
    </message>
    <message>
        <source>Recover files copies the listed files from the backup into this folder and checks each copy by checksum. Identical files that already exist are skipped. Nothing that exists is overwritten.</source>
        <translation>„Dateien wiederherstellen“ kopiert die aufgeführten Dateien aus der Sicherung in diesen Ordner und prüft jede Kopie per Prüfsumme. Identische Dateien, die schon vorhanden sind, werden übersprungen. Nichts Vorhandenes wird überschrieben.</translation>
    </message>
    <message>
        <source>This destination shares a volume with some originals. These copies do not protect against failure of that volume.</source>
        <translation>Dieses Ziel liegt auf demselben Datenträger wie einige Originale. Diese Kopien schützen nicht vor einem Ausfall dieses Datenträgers.</translation>
    </message>
    <message>
        <source>Changed files become new versions. Existing backup versions remain available.</source>
        <translation>Geänderte Dateien werden zu neuen Versionen. Vorhandene Sicherungsversionen bleiben verfügbar.</translation>
    </message>
    <message>
        <source>Destination drive ID: {identity}</source>
        <translation>Laufwerks-ID des Ziels: {identity}</translation>
    </message>
    <message>
        <source>Reuse, not read again</source>
        <translation>Wiederverwenden, nicht erneut lesen</translation>
    </message>
    <message>
        <source>Already verified</source>
        <translation>Bereits geprüft</translation>
    </message>
    <message>
        <source>Copy and verify</source>
        <translation>Kopieren und prüfen</translation>
    </message>
    <message>
        <source>Backup retry preview</source>
        <translation>Vorschau der Sicherungswiederholung</translation>
    </message>
    <message>
        <source>This retry creates a new backup version. Verified existing objects are reused; missing or changed files are copied and verified.</source>
        <translation>Diese Wiederholung erstellt eine neue Sicherungsversion. Geprüfte vorhandene Objekte werden wiederverwendet; fehlende oder geänderte Dateien werden kopiert und geprüft.</translation>
    </message>
    <message>
        <source>Resolve the problems listed above, then preview again.</source>
        <translation>Beheben Sie die oben aufgeführten Probleme und erstellen Sie dann erneut eine Vorschau.</translation>
    </message>
    <message>
        <source>Some files cannot be read. Reconnect them and preview again, or tick the box above to back up the rest.</source>
        <translation>Einige Dateien können nicht gelesen werden. Schließen Sie sie wieder an und erstellen Sie erneut eine Vorschau, oder setzen Sie oben das Häkchen, um den Rest zu sichern.</translation>
    </message>
    <message>
        <source>CORVANE cannot write to this destination ({reason}). Make the folder writable or choose another destination, then preview again.</source>
        <translation>CORVANE kann nicht an dieses Ziel schreiben ({reason}). Machen Sie den Ordner beschreibbar oder wählen Sie ein anderes Ziel und erstellen Sie die Vorschau dann erneut.</translation>
    </message>
    <message numerus="yes">
        <source>%n files · {new} to copy · {size} required</source>
        <translation>
            <numerusform>%n Datei · {new} zu kopieren · {size} benötigt</numerusform>
            <numerusform>%n Dateien · {new} zu kopieren · {size} benötigt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files cannot be read and are not part of this plan (for example the drive is not connected):</source>
        <translation>
            <numerusform>%n Datei kann nicht gelesen werden und gehört nicht zu diesem Plan (zum Beispiel ist das Laufwerk nicht angeschlossen):</numerusform>
            <numerusform>%n Dateien können nicht gelesen werden und gehören nicht zu diesem Plan (zum Beispiel ist das Laufwerk nicht angeschlossen):</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Start backup copies %n new files to the destination, reads each copy back and checks it by SHA-256 checksum, then writes the inventory of this version. Your originals are never changed and nothing on the destination is deleted.</source>
        <translation>
            <numerusform>„Sicherung starten“ kopiert %n neue Datei zum Ziel, liest jede Kopie zurück, prüft sie per SHA-256-Prüfsumme und schreibt dann das Inventar dieser Version. Ihre Originale werden nie verändert, und am Ziel wird nichts gelöscht.</numerusform>
            <numerusform>„Sicherung starten“ kopiert %n neue Dateien zum Ziel, liest jede Kopie zurück, prüft sie per SHA-256-Prüfsumme und schreibt dann das Inventar dieser Version. Ihre Originale werden nie verändert, und am Ziel wird nichts gelöscht.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files already on the destination are reused without being read again, because their last verification still matches. Check integrity reads all of them.</source>
        <translation>
            <numerusform>%n Datei am Ziel wird wiederverwendet, ohne erneut gelesen zu werden, weil ihre letzte Überprüfung noch stimmt. „Integrität prüfen“ liest sie.</numerusform>
            <numerusform>%n Dateien am Ziel werden wiederverwendet, ohne erneut gelesen zu werden, weil ihre letzte Überprüfung noch stimmt. „Integrität prüfen“ liest sie alle.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… and %n more files</source>
        <translation>
            <numerusform>… und %n weitere Datei</numerusform>
            <numerusform>… und %n weitere Dateien</numerusform>
        </translation>
    </message>
    <message>
        <source>Required: {files} of new files, {catalogue} for the catalogue copy (written twice: staged, then at the destination) and {spare} kept free.</source>
        <translation>Benötigt: {files} für neue Dateien, {catalogue} für die Katalogkopie (zweimal geschrieben: erst bereitgestellt, dann am Ziel) und {spare}, die frei bleiben.</translation>
    </message>
    <message>
        <source>Required: {files} of new files and {spare} kept free.</source>
        <translation>Benötigt: {files} für neue Dateien und {spare}, die frei bleiben.</translation>
    </message>
</context>
</TS>
