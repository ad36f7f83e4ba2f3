program Project1;

uses
  Unit1 in 'Unit1.pas',
  Unit2 in 'Unit2.pas';

begin
  Unit1.Greet;
  Hello;
end.
