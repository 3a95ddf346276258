<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CatalogueOwnership</name>
    <message>
        <source>The catalogue is in use. Close the other CORVANE window or wait for the running operation to finish, then try again.</source>
        <translation>Der Katalog wird gerade verwendet. Schließen Sie das andere CORVANE-Fenster oder warten Sie, bis der laufende Vorgang beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>This catalogue has hard-linked file names. Use a separate catalogue copy so that its database and recovery files have one safe location.</source>
        <translation>Dieser Katalog hat fest verknüpfte Dateinamen. Verwenden Sie eine eigene Katalogkopie, damit Datenbank und Wiederherstellungsdateien einen sicheren Ort haben.</translation>
    </message>
</context>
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
<context>
    <name>DatabaseLock</name>
    <message>
        <source>The catalogue is busy: another task, such as a scan, is writing to it right now, so this change was not saved. Wait until that task has finished, then try again.</source>
        <translation>Der Katalog ist beschäftigt: Eine andere Aufgabe, etwa ein Scan, schreibt gerade hinein, daher wurde diese Änderung nicht gespeichert. Warten Sie, bis die Aufgabe beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
</context>
<context>
    <name>Plurals</name>
    <message>
        <source>{count} file</source>
        <translation>{count} Datei</translation>
    </message>
    <message>
        <source>{count} files</source>
        <translation>{count} Dateien</translation>
    </message>
    <message>
        <source>{count} frame</source>
        <translation>{count} Aufnahme</translation>
    </message>
    <message>
        <source>{count} frames</source>
        <translation>{count} Aufnahmen</translation>
    </message>
    <message>
        <source>{count} light</source>
        <translation>{count} Light</translation>
    </message>
    <message>
        <source>{count} lights</source>
        <translation>{count} Lights</translation>
    </message>
    <message>
        <source>{count} subframe</source>
        <translation>{count} Einzelbild</translation>
    </message>
    <message>
        <source>{count} subframes</source>
        <translation>{count} Einzelbilder</translation>
    </message>
    <message>
        <source>{count} night</source>
        <translation>{count} Nacht</translation>
    </message>
    <message>
        <source>{count} nights</source>
        <translation>{count} Nächte</translation>
    </message>
    <message>
        <source>{count} night</source>
        <comment>after a preposition</comment>
        <translation>{count} Nacht</translation>
    </message>
    <message>
        <source>{count} nights</source>
        <comment>after a preposition</comment>
        <translation>{count} Nächten</translation>
    </message>
    <message>
        <source>{count} project</source>
        <comment>after a preposition</comment>
        <translation>{count} Projekt</translation>
    </message>
    <message>
        <source>{count} projects</source>
        <comment>after a preposition</comment>
        <translation>{count} Projekten</translation>
    </message>
    <message>
        <source>{count} session</source>
        <translation>{count} Sitzung</translation>
    </message>
    <message>
        <source>{count} sessions</source>
        <translation>{count} Sitzungen</translation>
    </message>
    <message>
        <source>{count} observing session</source>
        <translation>{count} Beobachtungssitzung</translation>
    </message>
    <message>
        <source>{count} observing sessions</source>
        <translation>{count} Beobachtungssitzungen</translation>
    </message>
    <message>
        <source>{count} project</source>
        <translation>{count} Projekt</translation>
    </message>
    <message>
        <source>{count} projects</source>
        <translation>{count} Projekte</translation>
    </message>
    <message>
        <source>{count} camera</source>
        <translation>{count} Kamera</translation>
    </message>
    <message>
        <source>{count} cameras</source>
        <translation>{count} Kameras</translation>
    </message>
    <message>
        <source>{count} raw file</source>
        <translation>{count} Rohdatei</translation>
    </message>
    <message>
        <source>{count} raw files</source>
        <translation>{count} Rohdateien</translation>
    </message>
</context>
<context>
    <name>ColorButton</name>
    <message>
        <source>Choose colour</source>
        <translation>Farbe wählen</translation>
    </message>
</context>
<context>
    <name>CoverageBar</name>
    <message>
        <source>{copied} of {total} with copy evidence</source>
        <translation>{copied} von {total} mit Kopienachweis</translation>
    </message>
    <message>
        <source>Copy coverage has not been checked.</source>
        <translation>Die Kopienabdeckung wurde noch nicht geprüft.</translation>
    </message>
</context>
<context>
    <name>CoverageRing</name>
    <message>
        <source>Backup coverage</source>
        <translation>Sicherungsabdeckung</translation>
    </message>
    <message>
        <source>{copied} of {total} with copy evidence; {independent} on another volume.</source>
        <translation>{copied} von {total} mit Kopienachweis; {independent} auf einem anderen Datenträger.</translation>
    </message>
    <message>
        <source>Copy coverage has not been checked.</source>
        <translation>Die Kopienabdeckung wurde noch nicht geprüft.</translation>
    </message>
    <message>
        <source>with a copy</source>
        <translation>mit Kopie</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>nicht geprüft</translation>
    </message>
</context>
<context>
    <name>Glossary</name>
    <message>
        <source>Sky Quality Meter: the zenith sky brightness of the site in mag/arcsec², higher meaning darker. About 21.5 is a genuinely dark site, 18 a town centre.</source>
        <translation>Sky Quality Meter: die Himmelshelligkeit des Standorts im Zenit in mag/arcsec², höhere Werte bedeuten dunkler. Etwa 21,5 ist ein wirklich dunkler Standort, 18 eine Innenstadt.</translation>
    </message>
    <message>
        <source>TALIX is the exposure model behind the window assessment: it tells for each filter line when the sky is dark enough to collect useful signal. CORVANE plans and judges with the same model offline, knowing where the sun, the moon and the target are and nothing about the weather.</source>
        <translation>TALIX ist das Belichtungsmodell hinter der Fensterbewertung: Es sagt für jede Filterlinie, wann der Himmel dunkel genug ist, um brauchbares Signal zu sammeln. CORVANE plant und bewertet offline mit demselben Modell; es kennt die Stellung von Sonne, Mond und Ziel, aber nichts vom Wetter.</translation>
    </message>
    <message>
        <source>A one-to-nine scale of light pollution, 1 being the darkest. Coarser than an SQM reading and used only when none exists.</source>
        <translation>Eine Skala der Lichtverschmutzung von eins bis neun, 1 ist am dunkelsten. Gröber als ein SQM-Wert und nur verwendet, wenn keiner vorliegt.</translation>
    </message>
    <message>
        <source>H-alpha at 656 nm: the robust hydrogen line, the least affected by moonlight.</source>
        <translation>H-alpha bei 656 nm: die robuste Wasserstofflinie, am wenigsten vom Mondlicht beeinträchtigt.</translation>
    </message>
    <message>
        <source>O III at 500 nm. Blue enough that scattered moonlight hits it about three times as hard as H-alpha, so it is usually the limiting line.</source>
        <translation>O III bei 500 nm. So blau, dass gestreutes Mondlicht sie etwa dreimal so stark trifft wie H-alpha; meist ist sie daher die begrenzende Linie.</translation>
    </message>
    <message>
        <source>S II at 672 nm: the faintest of the three lines.</source>
        <translation>S II bei 672 nm: die schwächste der drei Linien.</translation>
    </message>
    <message>
        <source>H-beta at 486 nm: the bluest of the four lines, so the one scattered moonlight reaches hardest of all.</source>
        <translation>H-beta bei 486 nm: die blaueste der vier Linien und damit die, die gestreutes Mondlicht am stärksten trifft.</translation>
    </message>
    <message>
        <source>The broadband channel, measured against the width of the V band.</source>
        <translation>Der Breitbandkanal, gemessen an der Breite des V-Bands.</translation>
    </message>
</context>
<context>
    <name>MoreButton</name>
    <message>
        <source>More</source>
        <translation>Mehr</translation>
    </message>
    <message>
        <source>More actions</source>
        <translation>Weitere Aktionen</translation>
    </message>
    <message>
        <source>More actions for {subject}</source>
        <translation>Weitere Aktionen für {subject}</translation>
    </message>
</context>
<context>
    <name>StarRating</name>
    <message>
        <source>{value} of 5 stars</source>
        <translation>{value} von 5 Sternen</translation>
    </message>
</context>
<context>
    <name>UsageBar</name>
    <message>
        <source>Destination storage: {percent}% used</source>
        <translation>Zielspeicher: {percent} % belegt</translation>
    </message>
</context>
</TS>
