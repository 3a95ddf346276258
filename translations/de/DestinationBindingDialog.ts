<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>DestinationBindingDialog</name>
    <message>
        <source>Confirm destination drive</source>
        <translation>Ziellaufwerk bestätigen</translation>
    </message>
    <message>
        <source>CORVANE remembers which drive belongs to this job, so that a backup never goes to a different drive that happens to get the same drive letter.</source>
        <translation>CORVANE merkt sich, welches Laufwerk zu diesem Auftrag gehört, damit eine Sicherung nie auf ein anderes Laufwerk geht, das zufällig denselben Laufwerksbuchstaben erhält.</translation>
    </message>
    <message>
        <source>The connected drive is the one this job already uses. There is nothing to confirm.</source>
        <translation>Das angeschlossene Laufwerk ist das, welches dieser Auftrag bereits verwendet. Es gibt nichts zu bestätigen.</translation>
    </message>
    <message>
        <source>No drive is recorded for this job yet. Use this drive for future backups? Backup contents are unchanged.</source>
        <translation>Für diesen Auftrag ist noch kein Laufwerk festgehalten. Dieses Laufwerk für künftige Sicherungen verwenden? Die Sicherungsinhalte bleiben unverändert.</translation>
    </message>
    <message>
        <source>A different drive is connected than the one recorded for this job. Use it only if you replaced the backup drive on purpose. The change is recorded; backup contents are unchanged.</source>
        <translation>Ein anderes Laufwerk ist angeschlossen als das für diesen Auftrag festgehaltene. Verwenden Sie es nur, wenn Sie das Sicherungslaufwerk absichtlich ersetzt haben. Die Änderung wird festgehalten; die Sicherungsinhalte bleiben unverändert.</translation>
    </message>
    <message>
        <source>Previously bound: {identity}</source>
        <translation>Bisher gebunden: {identity}</translation>
    </message>
    <message>
        <source>Not bound yet</source>
        <translation>Noch nicht gebunden</translation>
    </message>
    <message>
        <source>Currently connected: {identity}</source>
        <translation>Derzeit angeschlossen: {identity}</translation>
    </message>
    <message>
        <source>Destination storage: {total} capacity · {free} free</source>
        <translation>Zielspeicher: {total} Kapazität · {free} frei</translation>
    </message>
    <message>
        <source>A network binding identifies the server and share, not the NAS disks.</source>
        <translation>Eine Netzwerkbindung erkennt Server und Freigabe, nicht die Festplatten des NAS.</translation>
    </message>
    <message>
        <source>This destination uses a filesystem device identifier. Its stability depends on the filesystem.</source>
        <translation>Dieses Ziel verwendet eine Gerätekennung des Dateisystems. Ihre Beständigkeit hängt vom Dateisystem ab.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Use this drive</source>
        <translation>Dieses Laufwerk verwenden</translation>
    </message>
</context>
</TS>
