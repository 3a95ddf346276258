<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>StorageIdentity</name>
    <message>
        <source>The mounted storage could not be identified safely. Reconnect it and select a folder on that storage.</source>
        <translation>Der eingebundene Speicher konnte nicht sicher erkannt werden. Schließen Sie ihn erneut an und wählen Sie einen Ordner auf diesem Speicher.</translation>
    </message>
    <message>
        <source>Two mounted storages report the same identity. Their catalogue entries were not combined. Disconnect the other storage and review the filesystem identifiers.</source>
        <translation>Zwei eingebundene Speicher melden dieselbe Kennung. Ihre Katalogeinträge wurden nicht zusammengeführt. Trennen Sie den anderen Speicher und prüfen Sie die Dateisystemkennungen.</translation>
    </message>
    <message>
        <source>The old and current storage entries conflict. No catalogue addresses were changed. Review the entries before importing again.</source>
        <translation>Die alten und die aktuellen Speichereinträge widersprechen sich. Es wurden keine Katalogadressen geändert. Prüfen Sie die Einträge, bevor Sie erneut importieren.</translation>
    </message>
    <message>
        <source>The catalogued path “%1” leads outside its storage, so it was not used.</source>
        <translation>Der katalogisierte Pfad „%1“ führt aus seinem Speicher hinaus und wurde daher nicht verwendet.</translation>
    </message>
    <message>
        <source>This storage has no stable identity. Its existing catalogue entries have been kept; it cannot be relinked by mount path alone.</source>
        <translation>Dieser Speicher hat keine beständige Kennung. Seine vorhandenen Katalogeinträge wurden behalten; er kann nicht allein über den Einhängepfad neu verknüpft werden.</translation>
    </message>
    <message>
        <source>The selected folder belongs to a different storage. The existing catalogue entries have been kept.</source>
        <translation>Der gewählte Ordner gehört zu einem anderen Speicher. Die vorhandenen Katalogeinträge wurden behalten.</translation>
    </message>
    <message>
        <source>This folder is on separate mounted storage. Import it separately.</source>
        <translation>Dieser Ordner liegt auf einem separat eingebundenen Speicher. Importieren Sie ihn getrennt.</translation>
    </message>
</context>
</TS>
