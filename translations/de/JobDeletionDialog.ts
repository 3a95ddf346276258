<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>JobDeletionDialog</name>
    <message>
        <source>Delete backup job?</source>
        <translation>Sicherungsauftrag löschen?</translation>
    </message>
    <message>
        <source>Remove this saved job from the active list? Backup files, history and verified copy evidence are retained. You can restore the job under Deleted backup jobs.</source>
        <translation>Diesen gespeicherten Auftrag aus der aktiven Liste entfernen? Sicherungsdateien, Verlauf und bestätigte Kopienachweise bleiben erhalten. Sie können den Auftrag unter „Gelöschte Sicherungsaufträge“ wiederherstellen.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Delete job</source>
        <translation>Auftrag löschen</translation>
    </message>
</context>
</TS>
