<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ScratchReview</name>
    <message>
        <source>Leftover copy fragments</source>
        <translation>Übrig gebliebene Kopierreste</translation>
    </message>
    <message>
        <source>A copy is written to a temporary file and only then published. If the drive stopped responding or CORVANE was ended during a copy, that temporary file stays behind. These fragments were never published, no backup version refers to them, and they only use storage.</source>
        <translation>Eine Kopie wird zuerst in eine temporäre Datei geschrieben und erst dann veröffentlicht. Hat das Laufwerk während einer Kopie nicht mehr geantwortet oder wurde CORVANE beendet, bleibt diese temporäre Datei zurück. Diese Reste wurden nie veröffentlicht, keine Sicherungsversion verweist auf sie, und sie belegen nur Speicher.</translation>
    </message>
    <message>
        <source>{count} fragments · {size} can be freed</source>
        <translation>{count} Kopierreste · {size} können frei werden</translation>
    </message>
    <message>
        <source>No leftover fragments were found.</source>
        <translation>Es wurden keine übrig gebliebenen Kopierreste gefunden.</translation>
    </message>
    <message>
        <source>{count} newer fragments are not listed: they may belong to a copy that is running right now, possibly on another computer. Review again later.</source>
        <translation>{count} neuere Kopierreste sind nicht aufgeführt: Sie können zu einer Kopie gehören, die gerade läuft, womöglich auf einem anderen Computer. Prüfen Sie später erneut.</translation>
    </message>
    <message>
        <source>Fragment</source>
        <translation>Kopierrest</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>… and {count} more</source>
        <translation>… und {count} weitere</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>I understand that these files are deleted permanently and cannot be restored</source>
        <translation>Mir ist klar, dass diese Dateien endgültig gelöscht werden und sich nicht wiederherstellen lassen</translation>
    </message>
    <message>
        <source>Delete fragments</source>
        <translation>Kopierreste löschen</translation>
    </message>
    <message>
        <source>Deletes only the listed temporary files, each one re-checked immediately before it is removed. Published backup objects and inventories are never touched.</source>
        <translation>Löscht nur die aufgeführten temporären Dateien, jede unmittelbar vor dem Entfernen erneut geprüft. Veröffentlichte Sicherungsobjekte und Inventare bleiben unberührt.</translation>
    </message>
</context>
</TS>
