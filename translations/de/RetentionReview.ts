<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>RetentionReview</name>
    <message>
        <source>Protected</source>
        <translation>Geschützt</translation>
    </message>
    <message>
        <source>Last successful backup</source>
        <translation>Letzte erfolgreiche Sicherung</translation>
    </message>
    <message>
        <source>Newest versions</source>
        <translation>Neueste Versionen</translation>
    </message>
    <message>
        <source>Weekly recovery point</source>
        <translation>Wöchentlicher Wiederherstellungspunkt</translation>
    </message>
    <message>
        <source>Monthly recovery point</source>
        <translation>Monatlicher Wiederherstellungspunkt</translation>
    </message>
    <message>
        <source>Different destination</source>
        <translation>Anderes Sicherungsziel</translation>
    </message>
    <message>
        <source>Incomplete or needs attention</source>
        <translation>Unvollständig oder prüfbedürftig</translation>
    </message>
    <message>
        <source>Rules disabled</source>
        <translation>Regeln ausgeschaltet</translation>
    </message>
    <message>
        <source>Outside retention rules</source>
        <translation>Außerhalb der Aufbewahrungsregeln</translation>
    </message>
    <message>
        <source>Retention cleanup preview</source>
        <translation>Vorschau der Aufbewahrungsbereinigung</translation>
    </message>
    <message>
        <source>Review before moving versions to trash</source>
        <translation>Prüfen, bevor Versionen in den Papierkorb gehen</translation>
    </message>
    <message>
        <source>Blue: protected · Green: retained · Amber: selected for trash</source>
        <translation>Blau: geschützt · Grün: behalten · Bernstein: für den Papierkorb ausgewählt</translation>
    </message>
    <message>
        <source>Version date</source>
        <translation>Datum der Version</translation>
    </message>
    <message>
        <source>Decision</source>
        <translation>Entscheidung</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>Data size</source>
        <translation>Datenmenge</translation>
    </message>
    <message>
        <source>Backup versions and retention reasons</source>
        <translation>Sicherungsversionen und Gründe der Aufbewahrung</translation>
    </message>
    <message>
        <source>Logical file sizes can overlap across versions sharing the same backup objects.</source>
        <translation>Logische Dateigrößen können sich zwischen Versionen überschneiden, die dieselben Sicherungsobjekte teilen.</translation>
    </message>
    <message>
        <source>Newer versions</source>
        <translation>Neuere Versionen</translation>
    </message>
    <message>
        <source>Older versions</source>
        <translation>Ältere Versionen</translation>
    </message>
    <message>
        <source>Deselect versions to keep them too. The last successful backup and protected versions are retained. Only this job's complete versions at this destination are eligible; interrupted, failed and other-destination versions stay.</source>
        <translation>Wählen Sie Versionen ab, um sie ebenfalls zu behalten. Die letzte erfolgreiche Sicherung und geschützte Versionen bleiben erhalten. Nur vollständige Versionen dieses Sicherungsauftrags an diesem Sicherungsziel kommen infrage; unterbrochene, fehlgeschlagene und Versionen anderer Sicherungsziele bleiben.</translation>
    </message>
    <message>
        <source>Space freed now: 0 B. Files remain in the CORVANE trash and can be restored from Backup versions. Shared backup objects remain in place.</source>
        <translation>Jetzt freigegebener Speicher: 0 B. Die Dateien bleiben im CORVANE-Papierkorb und lassen sich unter Sicherungsversionen wiederherstellen. Gemeinsam genutzte Sicherungsobjekte bleiben an ihrem Platz.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Move selected versions to trash</source>
        <translation>Ausgewählte Versionen in den Papierkorb verschieben</translation>
    </message>
    <message>
        <source>Page {page} of {total}</source>
        <translation>Seite {page} von {total}</translation>
    </message>
    <message>
        <source>Trash</source>
        <translation>Papierkorb</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Kept by selection</source>
        <translation>Durch Auswahl behalten</translation>
    </message>
    <message>
        <source>{kept} retained · {selected} in trash · {protected} protected</source>
        <translation>{kept} behalten · {selected} in den Papierkorb · {protected} geschützt</translation>
    </message>
    <message numerus="yes">
        <source>%n files · {size} · {reason}</source>
        <translation>
            <numerusform>%n Datei · {size} · {reason}</numerusform>
            <numerusform>%n Dateien · {size} · {reason}</numerusform>
        </translation>
    </message>
</context>
</TS>
