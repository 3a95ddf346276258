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
</context>
</TS>
