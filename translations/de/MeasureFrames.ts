<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>MeasureFrames</name>
    <message>
        <source>Measuring the sky of the measured lights</source>
        <translation>Der Himmel der vermessenen Lights wird gemessen</translation>
    </message>
    <message>
        <source>and {count} more</source>
        <translation>und {count} weitere</translation>
    </message>
    <message>
        <source>Frames without a pixel measurement</source>
        <translation>Aufnahmen ohne Pixelmessung</translation>
    </message>
    <message>
        <source>Measure frames</source>
        <translation>Aufnahmen vermessen</translation>
    </message>
    <message>
        <source>Reads the pixels of every catalogued frame that has no measurement yet, calibration frames first, and measures the sky of the lights. It changes no file and can be stopped at any time; what was measured stays.</source>
        <translation>Liest die Pixel jeder katalogisierten Aufnahme, die noch keine Messung hat, Kalibrieraufnahmen zuerst, und misst den Himmel der Lights. Keine Datei wird verändert, und der Lauf lässt sich jederzeit anhalten; was gemessen ist, bleibt.</translation>
    </message>
    <message>
        <source> — stopped; the next run measures the rest</source>
        <translation> — angehalten; der nächste Lauf misst den Rest</translation>
    </message>
    <message>
        <source>no darks, bias or dark flats for this camera at this gain, so the pedestal under the sky is unknown</source>
        <translation>keine Darks, Bias oder Dark Flats für diese Kamera bei diesem Gain, daher ist der Sockel unter dem Himmel unbekannt</translation>
    </message>
    <message>
        <source>filter not described</source>
        <translation>Filter nicht beschrieben</translation>
    </message>
    <message>
        <source>the moon only accounts for {share} of this group's sky ({span} nL), which is too little to calibrate against. Twilight will not stand in for it: it is an empirical term, not a standard</source>
        <translation>der Mond macht nur {share} des Himmels dieser Gruppe aus ({span} nL), zu wenig, um daran zu kalibrieren. Die Dämmerung kann ihn nicht ersetzen: Sie ist ein empirischer Term, kein Standard</translation>
    </message>
    <message>
        <source>the moon accounts for {share} of the sky here, but its coefficient still comes out to worse than 20% - nothing in this group separates it from the twilight or from the airmass</source>
        <translation>der Mond macht hier {share} des Himmels aus, doch sein Koeffizient bleibt ungenauer als 20 % - nichts in dieser Gruppe trennt ihn von der Dämmerung oder der Luftmasse</translation>
    </message>
    <message>
        <source>includes airglow, zodiacal light and everything else in the field</source>
        <translation>enthält Airglow, Zodiakallicht und alles andere im Feld</translation>
    </message>
    <message>
        <source>narrowband: the band is dominated by airglow lines, so this is not a V band brightness at all</source>
        <translation>Schmalband: Das Band wird von Airglow-Linien beherrscht, das ist also überhaupt keine V-Band-Helligkeit</translation>
    </message>
    <message>
        <source>measured</source>
        <translation>gemessen</translation>
    </message>
    <message>
        <source>interpolated</source>
        <translation>interpoliert</translation>
    </message>
    <message>
        <source>extrapolated</source>
        <translation>extrapoliert</translation>
    </message>
    <message>
        <source>single exposure</source>
        <translation>einzelne Belichtungszeit</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keiner</translation>
    </message>
    <message>
        <source>ordinary</source>
        <translation>unauffällig</translation>
    </message>
    <message>
        <source>sky {score}σ brighter than the model expected</source>
        <translation>Himmel {score}σ heller, als das Modell erwartet</translation>
    </message>
    <message>
        <source>sky {score}σ brighter than the rest of its night</source>
        <translation>Himmel {score}σ heller als der Rest seiner Nacht</translation>
    </message>
    <message>
        <source>sky {score}σ darker than the model expected</source>
        <translation>Himmel {score}σ dunkler, als das Modell erwartet</translation>
    </message>
    <message>
        <source>sky {score}σ darker than the rest of its night</source>
        <translation>Himmel {score}σ dunkler als der Rest seiner Nacht</translation>
    </message>
    <message>
        <source>The frame measurement cannot start now.</source>
        <translation>Die Vermessung der Aufnahmen kann jetzt nicht starten.</translation>
    </message>
    <message>
        <source>Frames are already being measured.</source>
        <translation>Die Aufnahmen werden bereits vermessen.</translation>
    </message>
    <message>
        <source>Measuring frames; the task button shows the progress.</source>
        <translation>Aufnahmen werden vermessen; die Aufgabenschaltfläche zeigt den Fortschritt.</translation>
    </message>
    <message>
        <source>Measuring frames failed; see the task's details.</source>
        <translation>Das Vermessen der Aufnahmen ist fehlgeschlagen; siehe die Details der Aufgabe.</translation>
    </message>
    <message numerus="yes">
        <source>{done} of %n frames · {bytes} read</source>
        <translation>
            <numerusform>{done} von %n Aufnahme · {bytes} gelesen</numerusform>
            <numerusform>{done} von %n Aufnahmen · {bytes} gelesen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames could not be measured; the run measured every other frame.</source>
        <translation>
            <numerusform>%n Aufnahme konnte nicht vermessen werden; der Lauf hat jede andere vermessen.</numerusform>
            <numerusform>%n Aufnahmen konnten nicht vermessen werden; der Lauf hat jede andere vermessen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames of the archive have no pixel measurement yet: no background score, no calibration check and no measured sky rest on them.</source>
        <translation>
            <numerusform>%n Aufnahme des Archivs hat noch keine Pixelmessung: Auf ihr ruhen kein Hintergrundwert, keine Kalibrierprüfung und kein gemessener Himmel.</numerusform>
            <numerusform>%n Aufnahmen des Archivs haben noch keine Pixelmessung: Auf ihnen ruhen kein Hintergrundwert, keine Kalibrierprüfung und kein gemessener Himmel.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n calibration frames of this camera have no pixel measurement yet, so this check cannot compare them.</source>
        <translation>
            <numerusform>%n Kalibrieraufnahme dieser Kamera hat noch keine Pixelmessung, daher kann diese Prüfung sie nicht vergleichen.</numerusform>
            <numerusform>%n Kalibrieraufnahmen dieser Kamera haben noch keine Pixelmessung, daher kann diese Prüfung sie nicht vergleichen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n lights of this project have no pixel measurement yet, so they have no background score and no measured sky.</source>
        <translation>
            <numerusform>%n Light dieses Projekts hat noch keine Pixelmessung und damit keinen Hintergrundwert und keinen gemessenen Himmel.</numerusform>
            <numerusform>%n Lights dieses Projekts haben noch keine Pixelmessung und damit keinen Hintergrundwert und keinen gemessenen Himmel.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{measured} of %n frames measured · {bytes} read</source>
        <translation>
            <numerusform>{measured} von %n Aufnahme vermessen · {bytes} gelesen</numerusform>
            <numerusform>{measured} von %n Aufnahmen vermessen · {bytes} gelesen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> · %n could not be measured (see the task's details)</source>
        <translation>
            <numerusform> · %n ließ sich nicht vermessen (siehe die Details der Aufgabe)</numerusform>
            <numerusform> · %n ließen sich nicht vermessen (siehe die Details der Aufgabe)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> · measured sky for {lights} of %n lights</source>
        <translation>
            <numerusform> · gemessener Himmel für {lights} von %n Light</numerusform>
            <numerusform> · gemessener Himmel für {lights} von %n Lights</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>only %n of {frames} sit in a computed night</source>
        <translation>
            <numerusform>nur %n von {frames} liegt in einer berechneten Nacht</numerusform>
            <numerusform>nur %n von {frames} liegen in einer berechneten Nacht</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing new to measure</source>
        <translation>Nichts Neues zu vermessen</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message numerus="yes">
        <source>%n frames have files whose pixels cannot be read. They are listed under Data hygiene and are read again only once their files change.</source>
        <translation>
            <numerusform>%n Aufnahme hat eine Datei, deren Pixel sich nicht lesen lassen. Sie steht unter Datenhygiene und wird erst wieder gelesen, wenn sich ihre Datei ändert.</numerusform>
            <numerusform>%n Aufnahmen haben Dateien, deren Pixel sich nicht lesen lassen. Sie stehen unter Datenhygiene und werden erst wieder gelesen, wenn sich ihre Dateien ändern.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames were not read again: their pixels could not be read before, and their files have not changed since.</source>
        <translation>
            <numerusform>%n Aufnahme wurde nicht erneut gelesen: Ihre Pixel ließen sich schon zuvor nicht lesen, und ihre Datei hat sich seither nicht geändert.</numerusform>
            <numerusform>%n Aufnahmen wurden nicht erneut gelesen: Ihre Pixel ließen sich schon zuvor nicht lesen, und ihre Dateien haben sich seither nicht geändert.</numerusform>
        </translation>
    </message>
</context>
</TS>
