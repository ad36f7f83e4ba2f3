program Judge;

{$APPTYPE CONSOLE}

uses
  uGreeting in 'uGreeting.pas',
  uCounter in 'uCounter.pas' {counts the greetings};

begin
  WriteLn(Greeting('world'));
  WriteLn('greeted ', GreetTimes(3), ' times');
end.
