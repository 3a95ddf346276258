<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CatalogueRecovery</name>
    <message>
        <source>The catalogue could not be safely upgraded. Its original data has been kept. Check the log and free disk space, or choose a compatible catalogue copy.</source>
        <translation>Der Katalog konnte nicht sicher aktualisiert werden. Seine ursprünglichen Daten wurden beibehalten. Prüfen Sie das Protokoll und den freien Speicherplatz oder wählen Sie eine passende Katalogkopie.</translation>
    </message>
    <message>
        <source>A catalogue restore was interrupted. Choose a prepared recovery copy or another compatible catalogue copy. CORVANE has stopped before opening the catalogue.</source>
        <translation>Eine Katalogwiederherstellung wurde unterbrochen. Wählen Sie eine vorbereitete Wiederherstellungskopie oder eine andere passende Katalogkopie. CORVANE hat vor dem Öffnen des Katalogs angehalten.</translation>
    </message>
    <message>
        <source>The catalogue is still open. Please close CORVANE and any other application using it before restoring.</source>
        <translation>Der Katalog ist noch geöffnet. Bitte schließen Sie CORVANE und jede andere Anwendung, die ihn verwendet, bevor Sie wiederherstellen.</translation>
    </message>
    <message>
        <source>This catalogue requires a different CORVANE version.</source>
        <translation>Dieser Katalog erfordert eine andere CORVANE-Version.</translation>
    </message>
    <message>
        <source>The catalogue cannot be read: {error}</source>
        <translation>Der Katalog kann nicht gelesen werden: {error}</translation>
    </message>
    <message>
        <source>The catalogue failed its integrity check.</source>
        <translation>Der Katalog hat die Integritätsprüfung nicht bestanden.</translation>
    </message>
    <message>
        <source>This file is not a CORVANE catalogue.</source>
        <translation>Diese Datei ist kein CORVANE-Katalog.</translation>
    </message>
    <message>
        <source>This unversioned catalogue is not a supported initial schema.</source>
        <translation>Dieser Katalog ohne Versionsangabe hat kein unterstütztes Ausgangsschema.</translation>
    </message>
    <message>
        <source>Weekly catalogue copy</source>
        <translation>Wöchentliche Katalogkopie</translation>
    </message>
    <message>
        <source>Before a catalogue upgrade</source>
        <translation>Vor einer Katalogaktualisierung</translation>
    </message>
    <message>
        <source>Before a catalogue restore</source>
        <translation>Vor einer Katalogwiederherstellung</translation>
    </message>
    <message>
        <source>Prepared recovery copy</source>
        <translation>Vorbereitete Wiederherstellungskopie</translation>
    </message>
    <message>
        <source>Catalogue copy made on request</source>
        <translation>Auf Wunsch erstellte Katalogkopie</translation>
    </message>
</context>
</TS>
