<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>MaintenanceFlows</name>
    <message>
        <source>Free up space: {path}</source>
        <translation>Speicher freigeben: {path}</translation>
    </message>
    <message>
        <source>No backup destination is known yet.</source>
        <translation>Es ist noch kein Sicherungsziel bekannt.</translation>
    </message>
    <message>
        <source>Saving retention rules…</source>
        <translation>Aufbewahrungsregeln werden gespeichert…</translation>
    </message>
    <message>
        <source>Preparing retention cleanup preview…</source>
        <translation>Vorschau der Aufbewahrungsbereinigung wird vorbereitet…</translation>
    </message>
    <message>
        <source>Retention cleanup</source>
        <translation>Aufbewahrungsbereinigung</translation>
    </message>
    <message>
        <source>Applying reviewed retention rules…</source>
        <translation>Geprüfte Aufbewahrungsregeln werden angewendet…</translation>
    </message>
    <message>
        <source>Retention cleanup: {name}</source>
        <translation>Aufbewahrungsbereinigung: {name}</translation>
    </message>
    <message>
        <source>Retention cleanup complete</source>
        <translation>Aufbewahrungsbereinigung abgeschlossen</translation>
    </message>
    <message>
        <source>Review storage</source>
        <translation>Speicher prüfen</translation>
    </message>
    <message>
        <source>Measuring backup storage and checking all version references…</source>
        <translation>Sicherungsspeicher wird gemessen und alle Versionsverweise werden geprüft…</translation>
    </message>
    <message>
        <source>Permanently deleting reviewed trash versions…</source>
        <translation>Geprüfte Versionen im Papierkorb werden endgültig gelöscht…</translation>
    </message>
    <message>
        <source>Trash cleanup completed. Deleted file data: {size}. Cleanup journals remain.</source>
        <translation>Papierkorb bereinigt. Gelöschte Dateidaten: {size}. Die Bereinigungsprotokolle bleiben erhalten.</translation>
    </message>
    <message>
        <source>Look for fragments</source>
        <translation>Nach Fragmenten suchen</translation>
    </message>
    <message>
        <source>Looking for leftover copy fragments…</source>
        <translation>Übrig gebliebene Kopierfragmente werden gesucht…</translation>
    </message>
    <message>
        <source>Deleting reviewed copy fragments…</source>
        <translation>Geprüfte Kopierfragmente werden gelöscht…</translation>
    </message>
    <message>
        <source>Leftover copy fragments deleted. Storage freed: {size}.</source>
        <translation>Übrig gebliebene Kopierfragmente gelöscht. Freigegebener Speicher: {size}.</translation>
    </message>
    <message>
        <source>Look for interrupted versions</source>
        <translation>Nach unterbrochenen Versionen suchen</translation>
    </message>
    <message>
        <source>Looking for interrupted versions…</source>
        <translation>Unterbrochene Versionen werden gesucht…</translation>
    </message>
    <message>
        <source>Finishing interrupted versions…</source>
        <translation>Unterbrochene Versionen werden abgeschlossen…</translation>
    </message>
    <message numerus="yes">
        <source>%n versions moved to the recoverable trash. Storage remains occupied; no backup objects were erased.</source>
        <translation>
            <numerusform>%n Version wurde in den wiederherstellbaren Papierkorb verschoben. Der Speicher bleibt belegt; keine Sicherungsobjekte wurden gelöscht.</numerusform>
            <numerusform>%n Versionen wurden in den wiederherstellbaren Papierkorb verschoben. Der Speicher bleibt belegt; keine Sicherungsobjekte wurden gelöscht.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n interrupted versions finished. Their verified files are unchanged.</source>
        <translation>
            <numerusform>%n unterbrochene Version abgeschlossen. Ihre geprüften Dateien sind unverändert.</numerusform>
            <numerusform>%n unterbrochene Versionen abgeschlossen. Ihre geprüften Dateien sind unverändert.</numerusform>
        </translation>
    </message>
</context>
</TS>
